/*
 * Feeds the stream converter damaged or unusual frames and checks that it drops them, counts the
 * right warnings and still decodes what follows. The helpers build small messages and break one
 * property at a time: a size field, a type code, a table, a dimension. A table-driven test places
 * each bad piece before a valid frame and compares results, counters and warning texts. The
 * counters and the log capture are shared by all converters, so they are reset before each case. A
 * second test covers a track id that occurs twice in one list.
 */
#include "StreamFrames.h"

#include <stream/tavrix_stream_generated.h>

#include <functional>

using namespace stream_test;
using tavrix_pipeline::RawDataToCloudConverter;
using tavrix_sim::FrameEncoder;
namespace fbs = tavrix::stream;

namespace {

// A consistent cloud of 3 x 2 = 6 points with 6 intensities; the cases below copy it and break one
// of these numbers.
tavrix_sim::SimCloud smallCloud(std::int64_t sequence)
{
    tavrix_sim::SimCloud cloud;
    cloud.sensorId = "edge";
    cloud.sequence = sequence;
    cloud.width = 3;
    cloud.height = 2;
    for (int i = 0; i < 6; ++i) {
        cloud.positions.push_back({float(i), 0.f, 1.f});
        cloud.intensities.push_back(float(i));
    }
    return cloud;
}

// Overwrites the first four bytes, the little-endian size field, and leaves the rest alone: size
// 100 gives 64 00 00 00 in hexadecimal. The payload must have at least four bytes.
std::string withSize(std::string payload, std::uint32_t size)
{
    for (int i = 0; i < 4; ++i) {
        payload[i] = static_cast<char>(size >> (8 * i));
    }
    return payload;
}

// The eight bytes are built by shifting, so the result does not depend on the host's byte order:
// 11 gives 0b followed by seven zero bytes.
std::string littleEndian64(std::uint64_t value)
{
    std::string out;
    for (int i = 0; i < 8; ++i) {
        out += static_cast<char>(value >> (8 * i));
    }
    return out;
}

// A stream message whose union type code is type, holding a cloud table.
std::string messageOfType(std::uint8_t type)
{
    flatbuffers::FlatBufferBuilder builder;
    const auto cloud = fbs::CreatePointCloudMessage(builder);
    // Type 0 goes with a null union offset, so the message has no content at all; any other type
    // keeps a real cloud table, which leaves the code as the only wrong part.
    builder.Finish(fbs::CreateStreamMessage(builder, static_cast<fbs::StreamMessageType>(type),
                                            type ? cloud.Union() : 0));
    // The buffer belongs to the builder and ends with it, so the bytes are copied out; the size is
    // passed because the message contains zero bytes.
    return std::string(reinterpret_cast<const char*>(builder.GetBufferPointer()),
                       builder.GetSize());
}

// The null offsets leave their fields out of the message. The header is present, so the cloud is
// refused for what is missing beside it.
std::string cloudWithoutPoints()
{
    flatbuffers::FlatBufferBuilder builder;
    const auto header = fbs::CreatePointCloudHeader(builder, builder.CreateString("edge"), 1, 2);
    const auto cloud = fbs::CreatePointCloudMessage(builder, 0, header, 0, 0);
    builder.Finish(
        fbs::CreateStreamMessage(builder, fbs::StreamMessageType_PointCloudMessage, cloud.Union()));
    return std::string(reinterpret_cast<const char*>(builder.GetBufferPointer()),
                       builder.GetSize());
}

} // namespace

// Each case puts bad bytes between a first separator and a valid frame V:
// the case gives its warnings and results, and V still decodes exactly.
TEST(ConverterEdgeCasesTest, BadFramesAreDroppedAndCuttingGoesOn)
{
    const FrameEncoder encoder(6);
    const auto key = testToken();
    const std::string S = FrameEncoder::cloudSeparator();
    const std::string E = FrameEncoder::encryptedSeparator();
    const std::string validMessage = FrameEncoder::cloudMessage(smallCloud(99));
    const std::string payload = encoder.plainPayload(validMessage);
    const std::uint32_t inflated = static_cast<std::uint32_t>(validMessage.size());
    // The size field takes four bytes of the payload and the zlib data is the rest. Deflate cannot
    // expand beyond about 1032 to 1, so a claimed 1033 times this count is impossible.
    const std::uint32_t compressed = static_cast<std::uint32_t>(payload.size() - 4);

    // 4 x 2 asks for 8 points where 6 are present. Below, -3 x -2 gives exactly 6, so a comparison
    // of the product alone would let it through.
    tavrix_sim::SimCloud wrongDims = smallCloud(5);
    wrongDims.width = 4;
    tavrix_sim::SimCloud negativeDims = smallCloud(5);
    negativeDims.width = -3;
    negativeDims.height = -2;
    tavrix_sim::SimCloud fewIntensities = smallCloud(5);
    fewIntensities.intensities.pop_back();

    // results leaves V out. A payload that does not inflate is expected in both warning counts, a
    // cloud with mismatched counts only in streamWarnings. The 2-byte plaintext expects 1 and 2:
    // the absent separator and the failed decoding each add a stream warning.
    const struct
    {
        const char* name;
        bool encrypted;  // kind of V and of its separators
        std::string bad; // the bytes between the first separator and V
        std::size_t results;
        std::uint64_t decodeWarnings;
        std::uint64_t streamWarnings;
        const char* text; // in a Qt warning or a log line, when set
        // V in a later block, with a separator of its own: after a plaintext
        // without its separator the uncut bytes are dropped.
        bool split = false;
    } cases[] = {
        {"two cloud separators in a row", false, "", 0, 1, 1, "ZLIB format error"},
        {"two encrypted separators in a row", true, E, 0, 0, 0, nullptr},
        {"both kinds in one slack: cut at the encrypted one", true, payload + S + payload, 0, 0, 0,
         nullptr},
        {"plaintext without the separator is decoded from its first byte", true,
         FrameEncoder::encryptedPayload(payload, key), 1, 0, 1,
         "Decryption/desrialization: data not found!", true},
        {"plaintext of 2 bytes without the separator", true,
         FrameEncoder::encryptedPayload("ab", key), 0, 1, 2, "ZLIB format error", true},
        {"separator ending 2 bytes before the plaintext's end", true,
         FrameEncoder::encryptedPayload("xyz" + S + "ab", key), 0, 1, 1, "ZLIB format error"},
        {"payload of 3 bytes", false, "abc", 0, 1, 1, "ZLIB format error"},
        {"U above 1032 times the compressed bytes", false, withSize(payload, 1033 * compressed), 0,
         1, 1, "ZLIB format error"},
        {"U above 64 MiB", false, withSize(payload, 64u * 1024 * 1024 + 1), 0, 1, 1,
         "ZLIB format error"},
        {"U too small", false, withSize(payload, inflated - 1), 0, 1, 1, "ZLIB format error"},
        {"U too large", false, withSize(payload, inflated + 1), 0, 1, 1,
         " [Unable to deserialize and decompress] "},
        {"n of 0", true, littleEndian64(0) + "some bytes", 0, 0, 0, nullptr},
        {"n beyond the frame", true, littleEndian64(11) + "ten bytes.", 0, 0, 0, nullptr},
        {"n of 2^64 - 1", true, littleEndian64(~0ull) + "ten bytes.", 0, 0, 0, nullptr},
        {"message type 7", false, encoder.plainPayload(messageOfType(7)), 0, 1, 1,
         "Could not detect the message"},
        {"message type absent", false, encoder.plainPayload(messageOfType(0)), 0, 1, 1,
         "Could not detect the message"},
        {"width x height not the point count", false,
         encoder.plainPayload(FrameEncoder::cloudMessage(wrongDims)), 0, 0, 1,
         "RawDataToCloudConverter cannot deserialize buffer due to Cloud dimensions don't match "
         "element count"},
        {"negative extents whose product matches", false,
         encoder.plainPayload(FrameEncoder::cloudMessage(negativeDims)), 0, 0, 1,
         "Cloud dimensions don't match element count"},
        {"intensity count not the point count", false,
         encoder.plainPayload(FrameEncoder::cloudMessage(fewIntensities)), 0, 0, 1,
         "RawDataToCloudConverter cannot deserialize buffer due to Mismatched slice sizes in SoA"},
        {"cloud without its points table", false, encoder.plainPayload(cloudWithoutPoints()), 0, 0,
         1, "without its points or header"},
        {"zlib stream of random bytes", false, withSize(std::string(64, '\x33'), 100), 0, 1, 1,
         "ZLIB format error"},
    };

    TokenScope token(key);
    QtWarnings warnings;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Log lines, Qt warnings and the static counters outlive a converter; without this reset a
        // case would also see what earlier ones left.
        LogCapture::instance().clear();
        warnings.take();
        RawDataToCloudConverter::decodeWarningCount = 0;
        RawDataToCloudConverter::streamWarningCount = 0;
        const std::string& separator = c.encrypted ? E : S;
        const std::string valid = c.encrypted ? encoder.encryptedFrame(validMessage, key)
                                              : encoder.plainFrame(validMessage);

        RawDataToCloudConverter converter;
        if (c.split) {
            // The bad frame gets its own closing separator and V arrives two calls later, so V is
            // not among the uncut bytes that are dropped.
            converter.produce(bytes(separator + c.bad + separator));
            converter.produce(QByteArray());
            converter.produce(bytes(valid + separator));
        } else {
            // V starts with a separator, which also closes the bad frame; the last separator
            // closes V, which would otherwise stay uncut.
            converter.produce(bytes(separator + c.bad + valid + separator));
        }
        // Empty blocks add no bytes but give the converter more calls in which to cut frames that
        // had to wait.
        for (int i = 0; i < 6; ++i) {
            converter.produce(QByteArray());
        }
        auto results = settle(converter);
        EXPECT_EQ(RawDataToCloudConverter::decodeWarningCount.load(), c.decodeWarnings);
        EXPECT_EQ(RawDataToCloudConverter::streamWarningCount.load(), c.streamWarnings);
        if (c.text) {
            // The text may arrive by either route, so both are searched, and one hit is enough;
            // the exact numbers are checked by the counters above.
            int seen = warnings.count(c.text) + LogCapture::instance().count(c.text);
            EXPECT_GE(seen, 1) << "no warning with \"" << c.text << "\"";
        }
        // The bad frame's own results (if any) are the payload's cloud 99 too.
        ASSERT_EQ(results.size(), c.results + 1);
        for (const auto& result : results) {
            // The cast below is valid only for kind 1. A failed ASSERT leaves the whole test, so
            // the remaining cases do not run.
            ASSERT_EQ(result->kind, 1);
            expectCloud(static_cast<tavrix_pipeline::CloudVariant&>(*result).cloud, smallCloud(99));
        }
    }
}

// Ids 3, 3 and 4 go in. The second object differs from the first in sensor, values, classification
// and camera, so a mixture of the two would show. Id 4 proves that the list is read on after the
// duplicate.
TEST(ConverterEdgeCasesTest, RepeatedTrackIdKeepsTheFirstObject)
{
    tavrix_sim::SimTrackableList list;
    list.timestamp = 5;
    list.source = "edge";
    tavrix_sim::SimTrackable first;
    first.id = 3;
    first.sensorId = "first";
    first.values.fill(1.f);
    first.classification = 0x100;
    first.cameraId = "cam-a";
    tavrix_sim::SimTrackable second = first;
    second.sensorId = "second";
    second.values.fill(2.f);
    second.classification = 0x200;
    second.cameraId = "cam-b";
    tavrix_sim::SimTrackable other = first;
    other.id = 4;
    list.trackables = {first, second, other};

    RawDataToCloudConverter converter;
    const FrameEncoder encoder(6);
    const std::string S = FrameEncoder::cloudSeparator();
    // The frame brings its own leading separator; the one appended here marks its end so that it
    // can be cut.
    converter.produce(bytes(encoder.plainFrame(FrameEncoder::trackableMessage(list)) + S));
    converter.produce(QByteArray());
    auto results = settle(converter);
    ASSERT_EQ(results.size(), 1u);
    tavrix_sim::SimTrackableList expected = list;
    expected.trackables = {first, other};
    expectTrackables(static_cast<tavrix_pipeline::TrackableVariant&>(*results.front()).trackables,
                     expected);
}
