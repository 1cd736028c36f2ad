/*
 * Feeds HttpHandler with request streams and checks its two outputs: the messages it framed and
 * the bytes it handed back. httpCases() lists streams with their expected results, and each is fed
 * in several block sizes, since the cuts must not change the outcome. Bytes that belong to no
 * delivered message, be it after an upgrade, in a refused request or in an unfinished one at the
 * end of the stream, have to come back complete and in order. The later tests cover what a table
 * of streams cannot show, such as separate reports, the end of the stream and slots that throw.
 */
#include <tcp_server/HttpHandler.h>
#include <tcp_server/StreamLimits.h>

#include <gtest/gtest.h>

#include "Bytes.h"
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using korvanta::intercoms::MAX_HTTP_BODY_BYTES;
using korvanta::intercoms::http::HttpHandler;
using korvanta::intercoms::http::HttpMessage;
using korvanta::test::Bytes;
using Headers = std::map<std::string, std::string>;

using korvanta::test::bytes;

// Everything a handler reported for one stream.
struct Outcome
{
    std::vector<HttpMessage> messages;
    std::string unrecognized; // every report, joined
};

// The slots capture `this`, so a Fed must stay where it was constructed.
struct Fed
{
    HttpHandler handler;
    Outcome outcome;

    Fed()
    {
        handler.connectMessage(
            [this](std::shared_ptr<HttpMessage> message) { outcome.messages.push_back(*message); });
        // Appended, because the number of reports changes with the cuts while the bytes must not.
        handler.connectUnrecognized(
            [this](Bytes rest) { outcome.unrecognized.append(rest.begin(), rest.end()); });
    }

    void feed(const std::vector<std::string>& pieces)
    {
        // Each piece is one call of parse(), and an empty piece tells the handler that the stream
        // has ended.
        for (const auto& piece : pieces) {
            handler.parse(bytes(piece));
        }
    }
};

// The last piece may be shorter: 70 bytes in pieces of 32 give 32, 32 and 6. An empty stream gives
// no piece at all, so this never adds an end of stream. The size must be above 0, or the loop
// would not advance.
std::vector<std::string> inPiecesOf(const std::string& stream, std::size_t size)
{
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < stream.size(); at += size) {
        pieces.push_back(stream.substr(at, size));
    }
    return pieces;
}

HttpMessage request(const std::string& method, const std::string& url, const Headers& headers,
                    const std::string& body = {})
{
    // The status is left empty, as expectSame() requires for requests.
    HttpMessage message;
    message.method = method;
    message.url = url;
    message.headers = headers;
    message.body = body;
    return message;
}

struct HttpCase
{
    const char* name;
    std::vector<std::string> pieces; // one split that matters for the case
    std::vector<HttpMessage> messages;
    std::string unrecognized;
    // When false, the cuts into 1 and 3 bytes are left out; the streams built around the body and
    // request limits use that.
    bool small = true; // also fed one byte per call
};

// Restores the whole stream, so that it can be cut at other places than the case gives.
std::string joined(const std::vector<std::string>& pieces)
{
    std::string all;
    for (const auto& piece : pieces) {
        all += piece;
    }
    return all;
}

std::vector<HttpCase> httpCases()
{
    const std::string get = "GET /a HTTP/1.1\r\nHost: h\r\n\r\n";
    // The value alone is 81 * 1024 = 82944 bytes, more than the parser takes for a header section.
    const std::string bigHeader =
        "GET / HTTP/1.1\r\nX-Big: " + std::string(81 * 1024, 'v') + "\r\n\r\n";
    const std::string fullBody(MAX_HTTP_BODY_BYTES, 'b');
    const std::string chunkedHead = "POST /up HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Chunk sizes are hexadecimal: 800000 is 8388608 bytes, which has to equal MAX_HTTP_BODY_BYTES
    // for this chunk to hold fullBody. The second chunk, of one byte, then takes the body just
    // over the limit.
    const std::string overChunked =
        chunkedHead + "800000\r\n" + fullBody + "\r\n1\r\nb\r\n0\r\n\r\n";
    // A request that asks for an upgrade and carries a body: the upgrade starts after the
    // body, whichever way the stream is cut.
    const std::string upgradeHead = "POST /ws HTTP/1.1\r\nHost: h\r\nConnection: Upgrade\r\n"
                                    "Upgrade: websocket\r\nContent-Length: 34\r\n\r\n";
    // 10 bytes up to the token, 22 for the token and 2 to close make the 34 announced in
    // upgradeHead and upgradeHeaders; all three have to change together.
    const std::string upgradeBody = "{\"token\":\"0123456789abcdef012345\"}";
    const Headers upgradeHeaders = {{"Host", "h"},
                                    {"Connection", "Upgrade"},
                                    {"Upgrade", "websocket"},
                                    {"Content-Length", "34"}};
    std::string tinyChunks = chunkedHead;
    // Each round adds 6 bytes for 1 byte of body, so the request passes its own limit with a body
    // about a sixth of that size. No final chunk follows: the request is refused before it ends.
    while (tinyChunks.size() <= korvanta::intercoms::MAX_HTTP_REQUEST_BYTES) {
        tinyChunks += "1\r\nb\r\n"; // a small body in a request too large to keep
    }
    // A refused request is expected back from its first byte, headers included, while good
    // requests before it are still delivered. After an upgrade, a CONNECT or a refusal the handler
    // stops reading HTTP, so even the well-formed `get` comes back as raw bytes; that is why it
    // serves as trailing data. AnnouncedBodyAboveTheLimit sends only 4 bytes of body, so it is the
    // announced length that gets it refused.
    return {
        {"QueryTargetAndOneHeader",
         {"GET /path?a=1&b=two HTTP/1.1\r\nHost: example\r\n\r\n"},
         {request("GET", "/path?a=1&b=two", {{"Host", "example"}})},
         ""},
        {"PipelinedPair",
         {get + "POST /b HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello"},
         {request("GET", "/a", {{"Host", "h"}}),
          request("POST", "/b", {{"Content-Length", "5"}}, "hello")},
         ""},
        {"BodyInTwoBlocks",
         {"PUT /x HTTP/1.1\r\nContent-Length: 5\r\n\r\n", "he", "llo"},
         {request("PUT", "/x", {{"Content-Length", "5"}}, "hello")},
         ""},
        {"HeaderNameSplit",
         {"GET / HTTP/1.1\r\nX-Lo", "ng-Name: v\r\nHost: h\r\n\r\n"},
         {request("GET", "/", {{"X-Long-Name", "v"}, {"Host", "h"}})},
         ""},
        {"RepeatedHeaderKeepsLastValue",
         {"GET / HTTP/1.1\r\nX-A: 1\r\nX-A: 2\r\n\r\n"},
         {request("GET", "/", {{"X-A", "2"}})},
         ""},
        {"ChunkedBody",
         {chunkedHead + "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n"},
         {request("POST", "/up", {{"Transfer-Encoding", "chunked"}}, "hello world")},
         ""},
        {"EmptyHeaderValueIsKeptApart",
         {"GET / HTTP/1.1\r\nX-Empty:\r\nHost: h\r\nX-Last:\r\n\r\n"},
         {request("GET", "/", {{"X-Empty", ""}, {"Host", "h"}, {"X-Last", ""}})},
         ""},
        {"UpgradeHandsBackWhatFollows",
         {"GET /ws HTTP/1.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n\r\n\x81\x05hello",
          get},
         {request("GET", "/ws", {{"Connection", "Upgrade"}, {"Upgrade", "websocket"}})},
         "\x81\x05hello" + get},
        {"UpgradeWithABodyHandsBackWhatFollowsTheBody",
         {upgradeHead + upgradeBody + "\x81\x05hello", get},
         {request("POST", "/ws", upgradeHeaders, upgradeBody)},
         "\x81\x05hello" + get},
        {"UpgradeWithAChunkedBody",
         {"POST /ws HTTP/1.1\r\nConnection: Upgrade\r\nUpgrade: x\r\n"
          "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\nnext protocol"},
         {request("POST", "/ws",
                  {{"Connection", "Upgrade"}, {"Upgrade", "x"}, {"Transfer-Encoding", "chunked"}},
                  "abc")},
         "next protocol"},
        {"UpgradeWithABodyAndNothingAfter",
         {upgradeHead + upgradeBody},
         {request("POST", "/ws", upgradeHeaders, upgradeBody)},
         ""},
        {"PipelinedRequestsThenAnUpgradeWithABody",
         {get + get + upgradeHead + upgradeBody + get},
         {request("GET", "/a", {{"Host", "h"}}), request("GET", "/a", {{"Host", "h"}}),
          request("POST", "/ws", upgradeHeaders, upgradeBody)},
         get},
        {"ConnectHandsBackWhatFollows",
         {"CONNECT host:443 HTTP/1.1\r\nHost: host:443\r\n\r\ntls bytes"},
         {request("CONNECT", "host:443", {{"Host", "host:443"}})},
         "tls bytes"},
        {"PipelinedRequestsThenConnect",
         {get + "CONNECT host:443 HTTP/1.1\r\n\r\n" + get},
         {request("GET", "/a", {{"Host", "h"}}), request("CONNECT", "host:443", {})},
         get},
        {"GarbageFirstIsHandedBackWhole",
         {"{\"not\":\"http\"}\r\n", get},
         {},
         "{\"not\":\"http\"}\r\n" + get},
        {"BadRequestAfterAGoodOneIsReportedAlone",
         {get + "BROKEN / HTTP/1.1\r\n\r\n", get},
         {request("GET", "/a", {{"Host", "h"}})},
         "BROKEN / HTTP/1.1\r\n\r\n" + get},
        {"HeaderSectionAboveTheParsersLimit",
         {get + bigHeader},
         {request("GET", "/a", {{"Host", "h"}})},
         bigHeader},
        {"AnnouncedBodyAboveTheLimit",
         {"POST / HTTP/1.1\r\nContent-Length: " + std::to_string(MAX_HTTP_BODY_BYTES + 1) +
          "\r\n\r\nbody"},
         {},
         "POST / HTTP/1.1\r\nContent-Length: " + std::to_string(MAX_HTTP_BODY_BYTES + 1) +
             "\r\n\r\nbody",
         false},
        {"BodyOfExactlyTheLimit",
         {"POST / HTTP/1.1\r\nContent-Length: " + std::to_string(MAX_HTTP_BODY_BYTES) + "\r\n\r\n" +
          fullBody},
         {request("POST", "/", {{"Content-Length", std::to_string(MAX_HTTP_BODY_BYTES)}},
                  fullBody)},
         "",
         false},
        {"ChunkedBodyAboveTheLimit", {overChunked}, {}, overChunked, false},
        {"RequestAboveTheLimitInTinyChunks", {tinyChunks}, {}, tinyChunks, false},
    };
}

void expectSame(const Outcome& actual, const HttpCase& expected, const std::string& split)
{
    SCOPED_TRACE(std::string(expected.name) + ", " + split);
    // Stops this comparison on a difference, since the loop uses one index for both lists.
    ASSERT_EQ(actual.messages.size(), expected.messages.size());
    for (std::size_t i = 0; i < actual.messages.size(); ++i) {
        EXPECT_EQ(actual.messages[i].method, expected.messages[i].method);
        EXPECT_EQ(actual.messages[i].url, expected.messages[i].url);
        EXPECT_EQ(actual.messages[i].status, "");
        EXPECT_EQ(actual.messages[i].headers, expected.messages[i].headers);
        // Compared inside EXPECT_TRUE so that a failure does not print bodies as long as the
        // limit.
        EXPECT_TRUE(actual.messages[i].body == expected.messages[i].body);
    }
    // For the same reason a failure here shows the two sizes and not the bytes.
    EXPECT_TRUE(actual.unrecognized == expected.unrecognized)
        << actual.unrecognized.size() << " bytes handed back, " << expected.unrecognized.size()
        << " expected";
}

TEST(HttpHandlerTest, FramesTheSameWhateverTheSplit)
{
    for (const HttpCase& c : httpCases()) {
        const std::string stream = joined(c.pieces);
        // One expected result serves all of these cuts. The cut given by the case is kept beside
        // the regular ones because it falls at a place that matters, such as the middle of a
        // header name.
        std::vector<std::pair<std::string, std::vector<std::string>>> splits = {
            {"as given", c.pieces}, {"whole", {stream}}, {"32 bytes", inPiecesOf(stream, 32)}};
        if (c.small) {
            splits.push_back({"1 byte", inPiecesOf(stream, 1)});
            splits.push_back({"3 bytes", inPiecesOf(stream, 3)});
        }
        for (const auto& split : splits) {
            // A new handler for each split: one that has handed bytes back does not return to
            // reading requests.
            Fed fed;
            fed.feed(split.second);
            expectSame(fed.outcome, c, split.first);
        }
    }
}

TEST(HttpHandlerTest, DeadHandlerHandsBackEachLaterBlockByItself)
{
    Fed fed;
    std::vector<std::string> reports;
    // Connected beside the slot of Fed, this one keeps an entry for each report, which the joined
    // string of Outcome cannot show.
    fed.handler.connectUnrecognized(
        [&](Bytes rest) { reports.emplace_back(rest.begin(), rest.end()); });
    // The second block is a valid request, yet it must come back as it is, because the handler
    // gave up at the first block.
    fed.feed({"{garbage", "GET / HTTP/1.1\r\n\r\n", "more"});
    EXPECT_EQ(reports, (std::vector<std::string>{"{garbage", "GET / HTTP/1.1\r\n\r\n", "more"}));
    EXPECT_TRUE(fed.outcome.messages.empty());
}

TEST(HttpHandlerTest, EmptyBlockEndsTheStream)
{
    Fed between;
    // The request is complete when the stream ends, so there is nothing to hand back.
    between.feed({"GET / HTTP/1.1\r\n\r\n", ""});
    EXPECT_EQ(between.outcome.messages.size(), 1u);
    EXPECT_EQ(between.outcome.unrecognized, "");

    Fed inside;
    // The first request is delivered, and the unfinished second one comes back from its first
    // byte.
    inside.feed({"GET / HTTP/1.1\r\n\r\nPOST / HTTP/1.1\r\nContent-Le", ""});
    EXPECT_EQ(inside.outcome.messages.size(), 1u);
    EXPECT_EQ(inside.outcome.unrecognized, "POST / HTTP/1.1\r\nContent-Le");

    // Inside the body of a request that asks for an upgrade: no upgrade has happened yet.
    const std::string cut = "POST /ws HTTP/1.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
                            "Content-Length: 34\r\n\r\n{\"token\":";
    // The whole text in one block, then blocks of 32 bytes, then single bytes.
    for (const std::size_t size : {cut.size(), std::size_t{32}, std::size_t{1}}) {
        SCOPED_TRACE(size);
        Fed upgrade;
        std::vector<std::string> pieces = inPiecesOf(cut, size);
        pieces.push_back("");
        upgrade.feed(pieces);
        EXPECT_TRUE(upgrade.outcome.messages.empty());
        // The request line and headers were parsed long before the end, and they still have to be
        // part of what comes back.
        EXPECT_EQ(upgrade.outcome.unrecognized, cut);
    }
}

// Pipelined requests with bodies, cut anywhere in the last one, fed in two blocks split at
// every point, then ended, or given a malformed byte and ended: nothing escapes `parse`, the
// complete requests arrive, and what comes back is every byte after the last of them, in
// order. A block that holds the end of one request and the start of the next one's body is
// the case that matters: the body's place in the input moves when the request before it is
// dropped.
TEST(HttpHandlerTest, CutPipelinedRequestsHandBackTheirRestWhateverTheSplit)
{
    struct Request
    {
        // `text` is what goes on the wire; `url` and `body` are what the delivered message must
        // contain, with the chunk framing of `text` removed.
        std::string text, url, body;
    };
    const Request get{"GET /a HTTP/1.1\r\nHost: h\r\n\r\n", "/a", ""};
    const Request sized{"POST /s HTTP/1.1\r\nContent-Length: 10\r\n\r\n0123456789", "/s",
                        "0123456789"};
    const Request chunked{"POST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n",
                          "/c", "hello world"};
    // Each stream needs at least two requests, because the cuts start at the end of the last but
    // one.
    const std::vector<std::vector<Request>> streams = {
        {get, sized}, {sized, sized}, {sized, chunked}, {chunked, sized}, {sized, chunked, sized}};
    const std::string malformed = "\x01";
    for (const auto& requests : streams) {
        std::string stream;
        // Offsets just behind each request. For {get, sized} they are 28 and 78, as the two texts
        // are 28 and 50 bytes long.
        std::vector<std::size_t> ends;
        for (const Request& r : requests) {
            stream += r.text;
            ends.push_back(stream.size());
        }
        // Cuts inside the last request and after it; earlier cuts are shorter streams.
        for (std::size_t cut = ends[ends.size() - 2]; cut <= stream.size(); ++cut) {
            // Counts the requests that lie wholly before the cut. With ends of 28 and 78, a cut at
            // 40 gives 1 complete request and a rest that starts at 28, so 12 bytes have to come
            // back. A cut at 78 gives 2 and an empty rest.
            std::size_t complete = 0;
            while (complete < ends.size() && ends[complete] <= cut) {
                ++complete;
            }
            const std::size_t restFrom = complete == 0 ? 0 : ends[complete - 1];
            for (const bool broken : {false, true}) {
                // Where a line end is due the parser takes any byte for it, and the last byte
                // of a body is any byte: there no byte is malformed (elsewhere in a body it
                // stays in the unfinished request).
                const bool anyByteFits =
                    cut + 1 == stream.size() ||
                    (cut < stream.size() && (stream[cut] == '\r' || stream[cut] == '\n'));
                // With a cut at 77 of 78, for example, the extra byte would be the tenth byte of
                // the body and complete the request, and the expected result would be wrong.
                if (broken && anyByteFits) {
                    continue;
                }
                // When the cut is at the very end of the stream, the malformed byte stands alone
                // in the rest.
                const std::string rest =
                    stream.substr(restFrom, cut - restFrom) + (broken ? malformed : "");
                std::vector<std::string> expected;
                for (std::size_t i = 0; i < complete; ++i) {
                    expected.push_back(requests[i].url + " " + requests[i].body);
                }
                // Split 0 is the whole cut stream in one block; no block is empty, as an empty
                // block ends the stream.
                for (std::size_t split = 0; split < cut; ++split) {
                    Fed fed;
                    std::vector<std::string> pieces;
                    // An empty first piece would end the stream before it began, so split 0 adds
                    // none.
                    if (split > 0) {
                        pieces.push_back(stream.substr(0, split));
                    }
                    pieces.push_back(stream.substr(split, cut - split));
                    if (broken) {
                        pieces.push_back(malformed);
                    }
                    // Ends the stream, which makes the handler give back a request that is still
                    // unfinished.
                    pieces.push_back("");
                    // Described only on a failure: the cases are many.
                    const auto where = [&] {
                        return "stream ending " + requests.back().url + " of " +
                               std::to_string(requests.size()) + ", cut at " + std::to_string(cut) +
                               ", split at " + std::to_string(split) +
                               (broken ? ", then a malformed byte" : ", then the end");
                    };
                    // An assertion leaves the test at the first combination that fails, so `where`
                    // describes just that one.
                    ASSERT_NO_THROW(fed.feed(pieces)) << where();
                    std::vector<std::string> received;
                    for (const HttpMessage& message : fed.outcome.messages) {
                        received.push_back(message.url + " " + message.body);
                    }
                    ASSERT_EQ(received, expected) << where();
                    // Together with the list of messages this accounts for the whole input: a byte
                    // that is lost, doubled or out of order shows in one of the two.
                    ASSERT_TRUE(fed.outcome.unrecognized == rest)
                        << where() << ", handed back: " << fed.outcome.unrecognized;
                }
            }
        }
    }
}

TEST(HttpHandlerTest, ThrowingSlotLeavesParseAndTheRestIsFramedLater)
{
    HttpHandler handler;
    std::vector<std::string> urls;
    // The URL is recorded before the throw, so a request that was delivered twice would be listed
    // twice.
    handler.connectMessage([&](std::shared_ptr<HttpMessage> message) {
        urls.push_back(message->url);
        if (message->url == "/throw") {
            throw std::runtime_error("slot failed");
        }
    });
    // The exception reaches the caller of parse(), while /next from the same block must not be
    // lost.
    EXPECT_THROW(handler.parse(bytes("GET /throw HTTP/1.1\r\n\r\nGET /next HTTP/1.1\r\n\r\n")),
                 std::runtime_error);
    handler.parse(bytes("GET /last HTTP/1.1\r\n\r\n"));
    // Each URL appears once and in stream order: /next comes before /last although its block was
    // interrupted.
    EXPECT_EQ(urls, (std::vector<std::string>{"/throw", "/next", "/last"}));

    // At an upgrade, what follows the request is still handed back once, before the next block.
    Fed upgrade;
    // Added after the slot of Fed; only the handed-back bytes are checked here.
    upgrade.handler.connectMessage(
        [](std::shared_ptr<HttpMessage>) { throw std::runtime_error("slot failed"); });
    EXPECT_THROW(upgrade.feed({"GET /ws HTTP/1.1\r\nConnection: Upgrade\r\nUpgrade: x\r\n\r\nab"}),
                 std::runtime_error);
    // A second block is needed to show the order: "ab" must come back one time only, and ahead of
    // "cd".
    upgrade.feed({"cd"});
    EXPECT_EQ(upgrade.outcome.unrecognized, "abcd");
}

} // namespace
