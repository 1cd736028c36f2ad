// A frame's payload as the decoder receives it after the cut: a 4-byte
// length, then zlib data holding one FlatBuffers stream message. With bit 0
// of the first input byte clear, the rest of the input is the payload as it
// is; with it set, the rest is the message itself and is compressed here, so
// that the message reader is explored past the inflation.

#include "FuzzQt.h"
#include "FuzzSupport.h"

#include "stream/RawDataToCloudConverter.h"

#include <QtGlobal>

#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using tavrix_pipeline::RawDataToCloudConverter;

namespace {

std::string compressedPayload(const std::uint8_t* message, std::size_t size)
{
    uLongf length = compressBound(static_cast<uLong>(size));
    std::string payload(4 + length, '\0');
    const int status =
        compress(reinterpret_cast<Bytef*>(&payload[4]), &length, message, static_cast<uLong>(size));
    KORVANTA_FUZZ_CHECK(status == Z_OK);
    payload.resize(4 + length);
    for (int i = 0; i < 4; ++i) {
        payload[i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    }
    return payload;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    korvanta::fuzz::quietQt();
    if (size == 0) {
        return 0;
    }
    const std::string payload = (data[0] & 1) ? compressedPayload(data + 1, size - 1)
                                              : korvanta::fuzz::text(data + 1, size - 1);
    // An exact-size copy: a read past the payload's end is caught.
    std::unique_ptr<char[]> exact(new char[payload.empty() ? 1 : payload.size()]);
    std::memcpy(exact.get(), payload.data(), payload.size());

    RawDataToCloudConverter converter;
    bool decoded = false;
    try {
        decoded = converter.decodeFrame(exact.get(), payload.size());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        decoded = false; // a message the reader refuses
    }
    const auto results = converter.takeResults();
    KORVANTA_FUZZ_CHECK(results.size() == (decoded ? 1u : 0u));
    for (const auto& result : results) {
        KORVANTA_FUZZ_CHECK(result->kind == 1 || result->kind == 2);
    }
    return 0;
}
