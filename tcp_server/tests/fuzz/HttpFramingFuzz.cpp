// Bytes from a peer of the HTTP server, as one block and in the pieces the
// first input byte chooses: the requests handed on and the bytes handed back
// must not depend on how the network cut the stream.

#include "FuzzSplits.h"
#include "FuzzSupport.h"

#include <tcp_server/HttpHandler.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using korvanta::intercoms::http::HttpHandler;
using korvanta::intercoms::http::HttpMessage;

namespace {

struct Outcome
{
    std::vector<HttpMessage> messages;
    HttpHandler::Bytes unrecognized;
};

Outcome run(const std::vector<HttpHandler::Bytes>& pieces)
{
    Outcome outcome;
    HttpHandler handler;
    handler.connectMessage([&outcome](std::shared_ptr<HttpMessage> message) {
        KORVANTA_FUZZ_CHECK(message != nullptr);
        outcome.messages.push_back(*message);
    });
    handler.connectUnrecognized([&outcome](HttpHandler::Bytes bytes) {
        KORVANTA_FUZZ_CHECK(!bytes.empty());
        outcome.unrecognized.insert(outcome.unrecognized.end(), bytes.begin(), bytes.end());
    });
    for (const HttpHandler::Bytes& piece : pieces) {
        handler.parse(piece);
    }
    handler.parse({}); // the peer closed the connection
    return outcome;
}

bool same(const HttpMessage& a, const HttpMessage& b)
{
    return a.method == b.method && a.url == b.url && a.status == b.status &&
           a.headers == b.headers && a.body == b.body;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const korvanta::fuzz::SplitInput input = korvanta::fuzz::splitInput(data, size);
    const Outcome whole = run({input.whole});
    const Outcome split = run(input.pieces);

    KORVANTA_FUZZ_CHECK(whole.messages.size() == split.messages.size());
    for (std::size_t i = 0; i < whole.messages.size(); ++i) {
        KORVANTA_FUZZ_CHECK(same(whole.messages[i], split.messages[i]));
    }
    KORVANTA_FUZZ_CHECK(whole.unrecognized == split.unrecognized);
    // What is handed back is the tail of the stream, never invented bytes.
    KORVANTA_FUZZ_CHECK(whole.unrecognized.size() <= input.whole.size());
    KORVANTA_FUZZ_CHECK(
        std::equal(whole.unrecognized.rbegin(), whole.unrecognized.rend(), input.whole.rbegin()));
    return 0;
}
