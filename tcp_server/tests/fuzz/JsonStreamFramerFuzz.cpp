// JSON documents on a stream from a peer, cut anywhere.

#include "StreamFramerFuzz.h"

#include <tcp_server/JsonStreamToPropertyTree.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    korvanta::fuzz::checkFramer<korvanta::intercoms::json::JsonStreamToPropertyTree>(data, size);
    return 0;
}
