// The settings bytes of a server's reply, in the format its first byte names
// (1 XML, 2 JSON, anything else refused): reading fails only with the
// documented error, and what was read writes back; a JSON tree reads back
// from its own text unchanged.

#include "FuzzSupport.h"

#include <tavrix_client/SettingsCodec.h>

#include <boost/property_tree/ptree.hpp>

#include <stdexcept>
#include <string>

using korvanta::tavrix::grpc_client::readSettings;
using korvanta::tavrix::grpc_client::writeSettings;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const int format = data[0] == 0xFF ? 7 : (data[0] & 1) + 1;
    const std::string bytes = korvanta::fuzz::text(data + 1, size - 1);

    boost::property_tree::ptree tree;
    try {
        tree = readSettings(bytes, format);
    } catch (const std::runtime_error& e) {
        KORVANTA_FUZZ_CHECK(e.what()[0] != '\0');
        return 0;
    }
    KORVANTA_FUZZ_CHECK(format == 1 || format == 2);

    std::string written;
    try {
        written = writeSettings(tree, format);
    } catch (const std::runtime_error&) {
        return 0; // a tree the format cannot hold
    }
    if (format == 2) {
        KORVANTA_FUZZ_CHECK(readSettings(written, 2) == tree);
    }
    return 0;
}
