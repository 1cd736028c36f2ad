// Bytes from a peer of the HTTP server, as one block, in the small pieces the
// first input byte chooses and in blocks of any size up to the whole (as a
// program that reads a file or another socket hands them on): the requests
// handed on and the bytes handed back must not depend on how the stream was
// cut.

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

// Blocks whose sizes are drawn from one byte to the whole input, so that one
// block can end a request and begin the next one's body, or hold several.
std::vector<HttpHandler::Bytes> blocksOfAnySize(const HttpHandler::Bytes& whole, std::uint32_t seed)
{
    std::vector<HttpHandler::Bytes> blocks;
    std::uint32_t state = seed * 2654435761u + 1u;
    for (std::size_t at = 0; at < whole.size();) {
        state = state * 1664525u + 1013904223u;
        const std::size_t length = 1 + (state >> 8) % (whole.size() - at);
        blocks.emplace_back(whole.begin() + static_cast<std::ptrdiff_t>(at),
                            whole.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
    return blocks;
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
    for (const Outcome& split :
         {run(input.pieces), run(blocksOfAnySize(input.whole, size > 0 ? data[0] : 0))}) {
        KORVANTA_FUZZ_CHECK(whole.messages.size() == split.messages.size());
        for (std::size_t i = 0; i < whole.messages.size(); ++i) {
            KORVANTA_FUZZ_CHECK(same(whole.messages[i], split.messages[i]));
        }
        KORVANTA_FUZZ_CHECK(whole.unrecognized == split.unrecognized);
    }
    // What is handed back is the tail of the stream, never invented bytes.
    KORVANTA_FUZZ_CHECK(whole.unrecognized.size() <= input.whole.size());
    KORVANTA_FUZZ_CHECK(
        std::equal(whole.unrecognized.rbegin(), whole.unrecognized.rend(), input.whole.rbegin()));
    return 0;
}
