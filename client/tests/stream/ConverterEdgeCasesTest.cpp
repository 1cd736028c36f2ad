/*
 * Feeds hand-built byte streams to a RawDataToCloudConverter and checks what it decodes, drops,
 * counts and logs. The small builders first make a message or a damaged size field, FrameEncoder
 * turns messages into payloads or whole frames, and the tests join these with separators before
 * calling produce. A separator both closes the frame before it and opens the next, so a stream
 * must end in one for its last good frame to come out. Decoding runs in a pool, so tests settle or
 * wait for it before they compare results and drop counts. Log lines and warning counters are
 * shared across converters and are cleared where a test compares them.
 */
#include "StreamFrames.h"

#include <stream/tavrix_stream_generated.h>

#include <fstream>
#include <functional>

using namespace stream_test;
using tavrix_pipeline::RawDataToCloudConverter;
using tavrix_sim::FrameEncoder;
namespace fbs = tavrix::stream;

namespace {

// Gives 3 x 2 = 6 points with x running from 0 to 5 and one intensity for each, so extents,
// positions and intensities agree. Tests that need a bad cloud break one of these in a copy. The
// sequence number is the caller's mark for telling clouds apart.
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

// Overwrites the first four bytes with size, lowest byte first, and leaves the rest as it is. A
// size of 100 gives the bytes 0x64, 0, 0, 0. The payload must already hold at least four bytes,
// because they are replaced and not inserted.
std::string withSize(std::string payload, std::uint32_t size)
{
    for (int i = 0; i < 4; ++i) {
        payload[i] = static_cast<char>(size >> (8 * i));
    }
    return payload;
}

// Builds the length field that stands at the front of an encrypted payload. The value 11 gives
// 0x0b and seven zero bytes; put before the 10 characters of "ten bytes." it claims one byte more
// than follows. The value 2^64 - 1 gives eight 0xff bytes, where adding the field's own 8 bytes in
// 64-bit arithmetic would wrap round to 7.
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
    // The cloud table is finished before the stream message begins, since FlatBuffers does not
    // allow one table to be built inside another. For type 0 the union offset is 0 as well, so the
    // message refers to no table although the cloud's bytes are in the buffer.
    flatbuffers::FlatBufferBuilder builder;
    const auto cloud = fbs::CreatePointCloudMessage(builder);
    builder.Finish(fbs::CreateStreamMessage(builder, static_cast<fbs::StreamMessageType>(type),
                                            type ? cloud.Union() : 0));
    return std::string(reinterpret_cast<const char*>(builder.GetBufferPointer()),
                       builder.GetSize());
}

// The zero offsets leave those fields out of the table while the header is present. The result is
// a readable message of a known type, so it gets past type detection and is refused only when the
// cloud itself is read.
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
    // The size that the payload's first four bytes must state. Two cases move it by one, down and
    // up, to show that a near miss is refused on either side.
    const std::uint32_t inflated = static_cast<std::uint32_t>(validMessage.size());
    // The four bytes taken off are the size field, which is not compressed data. With 100
    // compressed bytes the ratio case states 103300, just past the limit of 1032 x 100 = 103200.
    const std::uint32_t compressed = static_cast<std::uint32_t>(payload.size() - 4);
    std::string damagedS = S;
    // One flipped bit is enough to stop the bytes from matching the separator, so no new frame
    // opens there and what follows belongs to the frame before it.
    damagedS[5] ^= 0x40;
    std::string damagedE = E;
    damagedE[9] ^= 0x01;
    using D = tavrix_pipeline::DropCause;

    // Extents of 4 x 2 = 8 disagree with the 6 points. The next cloud has -3 x -2 = 6, which does
    // agree, so comparing the product alone would let it through and the signs must be checked
    // too. The last has 5 intensities for 6 points.
    tavrix_sim::SimCloud wrongDims = smallCloud(5);
    wrongDims.width = 4;
    tavrix_sim::SimCloud negativeDims = smallCloud(5);
    negativeDims.width = -3;
    negativeDims.height = -2;
    tavrix_sim::SimCloud fewIntensities = smallCloud(5);
    fewIntensities.intensities.pop_back();

    // To trace one row: in the third case the first payload follows an encrypted separator, so its
    // leading bytes are read as a length and the frame is dropped as BadLength. The same payload
    // after S is a plain frame and decodes, which gives one result besides V.
    const struct
    {
        const char* name;
        bool encrypted;  // kind of V and of its separators
        std::string bad; // the bytes between the first separator and V
        // Clouds decoded from the bad bytes alone; V is not included, so the size check adds one.
        std::size_t results;
        std::uint64_t decodeWarnings;
        std::uint64_t streamWarnings;
        const char* text; // in a Qt warning or a log line, when set
        D cause;          // the one frame drop the case counts; Count for none
    } cases[] = {
        {"two cloud separators in a row", false, "", 0, 1, 1, "ZLIB format error", D::Undecodable},
        {"two encrypted separators in a row", true, "", 0, 0, 0, nullptr, D::BadLength},
        {"a plain frame after a damaged encrypted one decodes", true, payload + S + payload, 1, 0,
         0, nullptr, D::BadLength},
        {"plaintext without the separator is decoded from its first byte", true,
         FrameEncoder::encryptedPayload(payload, key), 1, 0, 1,
         "Decryption/desrialization: data not found!", D::Count},
        {"plaintext of 2 bytes without the separator", true,
         FrameEncoder::encryptedPayload("ab", key), 0, 1, 2, "ZLIB format error", D::Undecryptable},
        {"separator ending 2 bytes before the plaintext's end", true,
         FrameEncoder::encryptedPayload("xyz" + S + "ab", key), 0, 1, 1, "ZLIB format error",
         D::Undecodable},
        {"payload of 3 bytes", false, "abc", 0, 1, 1, "ZLIB format error", D::Undecodable},
        {"U above 1032 times the compressed bytes", false, withSize(payload, 1033 * compressed), 0,
         1, 1, "ZLIB format error", D::Undecodable},
        {"U above 64 MiB", false, withSize(payload, 64u * 1024 * 1024 + 1), 0, 1, 1,
         "ZLIB format error", D::Undecodable},
        {"U too small", false, withSize(payload, inflated - 1), 0, 1, 1, "ZLIB format error",
         D::Undecodable},
        {"U too large", false, withSize(payload, inflated + 1), 0, 1, 1,
         " [Unable to deserialize and decompress] ", D::Undecodable},
        {"n of 0", true, littleEndian64(0) + "some bytes", 0, 0, 0, nullptr, D::BadLength},
        {"n beyond the frame", true, littleEndian64(11) + "ten bytes.", 0, 0, 0, nullptr,
         D::BadLength},
        {"n of 2^64 - 1", true, littleEndian64(~0ull) + "ten bytes.", 0, 0, 0, nullptr,
         D::BadLength},
        {"message type 7", false, encoder.plainPayload(messageOfType(7)), 0, 1, 1,
         "Could not detect the message", D::Undecodable},
        {"message type absent", false, encoder.plainPayload(messageOfType(0)), 0, 1, 1,
         "Could not detect the message", D::Undecodable},
        {"width x height not the point count", false,
         encoder.plainPayload(FrameEncoder::cloudMessage(wrongDims)), 0, 0, 1,
         "RawDataToCloudConverter cannot deserialize buffer due to Cloud dimensions don't match "
         "element count",
         D::Undecodable},
        {"negative extents whose product matches", false,
         encoder.plainPayload(FrameEncoder::cloudMessage(negativeDims)), 0, 0, 1,
         "Cloud dimensions don't match element count", D::Undecodable},
        {"intensity count not the point count", false,
         encoder.plainPayload(FrameEncoder::cloudMessage(fewIntensities)), 0, 0, 1,
         "RawDataToCloudConverter cannot deserialize buffer due to Mismatched slice sizes in SoA",
         D::Undecodable},
        {"cloud without its points table", false, encoder.plainPayload(cloudWithoutPoints()), 0, 0,
         1, "without its points or header", D::Undecodable},
        {"zlib stream of random bytes", false, withSize(std::string(64, '\x33'), 100), 0, 1, 1,
         "ZLIB format error", D::Undecodable},
        {"a stray encrypted separator between plain frames", false, payload + E, 1, 0, 0, nullptr,
         D::BadLength},
        {"a frame behind a damaged separator", false, payload + damagedS + payload, 1, 0, 0,
         nullptr, D::TrailingBytes},
        {"an encrypted frame behind a damaged separator", true,
         FrameEncoder::encryptedPayload(S + payload, key) + damagedE +
             FrameEncoder::encryptedPayload(S + payload, key),
         1, 0, 0, nullptr, D::TrailingBytes},
        {"a frame of a good plaintext between plain ones", false,
         payload + E + FrameEncoder::encryptedPayload(S + payload, key), 2, 0, 0, nullptr,
         D::Count},
    };

    // Held for the plain cases as well, because the last of them carries an encrypted frame that
    // must decrypt.
    TokenScope token(key);
    QtWarnings warnings;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture::instance().clear();
        warnings.take();
        // These counters are static and keep their values from one converter to the next. They are
        // compared for equality below, so a count left by an earlier case would fail this one.
        RawDataToCloudConverter::decodeWarningCount = 0;
        RawDataToCloudConverter::streamWarningCount = 0;
        const std::string& separator = c.encrypted ? E : S;
        const std::string valid = c.encrypted ? encoder.encryptedFrame(validMessage, key)
                                              : encoder.plainFrame(validMessage);

        RawDataToCloudConverter converter;
        // The valid frame starts with its own separator, which closes the bad bytes, and the last
        // separator closes the valid frame. With empty bad bytes the first two separators
        // therefore enclose an empty frame.
        converter.produce(bytes(separator + c.bad + valid + separator));
        for (int i = 0; i < 6; ++i) {
            converter.produce(QByteArray());
        }
        auto results = settle(converter);
        // Read only after settle, as pool tasks raise these counters while they decode.
        EXPECT_EQ(RawDataToCloudConverter::decodeWarningCount.load(), c.decodeWarnings);
        EXPECT_EQ(RawDataToCloudConverter::streamWarningCount.load(), c.streamWarnings);
        if (c.text) {
            // The text may reach either Qt's warnings or the log, so both are searched and one hit
            // in either is enough.
            int seen = warnings.count(c.text) + LogCapture::instance().count(c.text);
            EXPECT_GE(seen, 1) << "no warning with \"" << c.text << "\"";
        }
        const auto counts = converter.dropCounts();
        // Checks the other causes for zero too, so a frame counted under a second cause is
        // noticed. A case with D::Count matches no index and thus expects no frame drop at all.
        for (int i = 0; i < static_cast<int>(D::Count); ++i) {
            EXPECT_EQ(counts.frames[i], i == static_cast<int>(c.cause) ? 1u : 0u) << "cause " << i;
        }
        // The bad frame's own results (if any) are the payload's cloud 99 too.
        ASSERT_EQ(results.size(), c.results + 1);
        for (const auto& result : results) {
            // Must come before the cast, which does not check the type itself. A failed ASSERT
            // leaves the whole test, so the remaining cases do not run.
            ASSERT_EQ(result->kind, 1);
            expectCloud(static_cast<tavrix_pipeline::CloudVariant&>(*result).cloud, smallCloud(99));
        }
    }
}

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
    // Everything set on the first object except the id is changed in the second, so a result that
    // mixed fields of the two would not match. The third differs from the first by id alone and
    // must survive.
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
    converter.produce(bytes(encoder.plainFrame(FrameEncoder::trackableMessage(list)) + S));
    converter.produce(QByteArray());
    auto results = settle(converter);
    ASSERT_EQ(results.size(), 1u);
    tavrix_sim::SimTrackableList expected = list;
    expected.trackables = {first, other};
    expectTrackables(static_cast<tavrix_pipeline::TrackableVariant&>(*results.front()).trackables,
                     expected);
}

namespace {

// Resident memory of this process in bytes.
std::size_t residentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stoul(line.substr(6)) * 1024;
        }
    }
    return 0;
}

// A list of objects that carry nothing but distinct ids: about 16 bytes each
// on the wire, about 450 decoded.
std::string manyTrackables(std::uint64_t count)
{
    // Reserves 24 bytes an object, above the 16 or so each needs, so that the buffer need not grow
    // and be copied. For 999,000 objects that is 23,977,024 bytes.
    flatbuffers::FlatBufferBuilder builder(count * 24 + 1024);
    std::vector<flatbuffers::Offset<fbs::TrackableMessage>> objects;
    objects.reserve(count);
    for (std::uint64_t id = 1; id <= count; ++id) {
        // Ids must be distinct, as a repeated one would be merged into the first object and lower
        // the decoded count.
        objects.push_back(fbs::CreateTrackableMessage(builder, 0, id));
    }
    // The string and the vector are arguments, so both are complete before the list's table is
    // started, in whichever order they are evaluated.
    const auto list = fbs::CreateTrackableListMessage(builder, 7, builder.CreateString("edge"),
                                                      builder.CreateVector(objects));
    builder.Finish(fbs::CreateStreamMessage(builder, fbs::StreamMessageType_TrackableListMessage,
                                            list.Union()));
    return std::string(reinterpret_cast<const char*>(builder.GetBufferPointer()),
                       builder.GetSize());
}

} // namespace

// A frame of 999,000 tracked objects would decode to about 420 MB: it is
// refused with its reason, three of them leave resident memory within a
// bound of 256 MiB (one decoded would pass it), and the next frame decodes.
TEST(ConverterEdgeCasesTest, FramesBeyondTheBoundsAreRefused)
{
    const FrameEncoder encoder(6);
    const std::string S = FrameEncoder::cloudSeparator();
    const std::string huge = encoder.plainPayload(manyTrackables(999'000));
    const std::string valid = encoder.plainFrame(FrameEncoder::cloudMessage(smallCloud(99)));

    RawDataToCloudConverter::streamWarningCount = 0;
    LogCapture::instance().clear();
    RawDataToCloudConverter converter;
    // Taken after the large payload is built, so that the test's own copy does not count as
    // growth.
    const std::size_t before = residentBytes();
    converter.produce(bytes(S));
    for (int i = 0; i < 3; ++i) {
        // The payload has no separator of its own: the S sent before the loop opens the first
        // frame, and each later S closes one and opens the next.
        converter.produce(bytes(huge + S));
        waitForIdlePool();
    }
    // Results are not taken until here: a decoded frame would still be queued.
    const std::size_t grown = residentBytes() - std::min(before, residentBytes());
    EXPECT_LT(grown, 256u * 1024 * 1024);
    EXPECT_EQ(converter.dropCounts()[tavrix_pipeline::DropCause::TooLarge], 3u);
    // Three frames are refused and counted, yet the reason is logged once.
    EXPECT_EQ(LogCapture::instance().count("frame refused: 999000 tracked objects, more than "
                                           "the 50000 one frame may hold"),
              1);

    // The 16 bytes cut off are the frame's own separator. The S sent last in the loop has already
    // opened this frame, and a second one would put an empty frame in front of it.
    converter.produce(bytes(valid.substr(16) + S));
    auto results = settle(converter);
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results.front()->kind, 1);
    expectCloud(static_cast<tavrix_pipeline::CloudVariant&>(*results.front()).cloud,
                smallCloud(99));
}

// Drops are reported at warning level with their counts by cause, at most
// once per interval: a burst of bad frames gives one line.
TEST(ConverterEdgeCasesTest, DroppedFramesAreReportedWithTheirCounts)
{
    const std::string S = FrameEncoder::cloudSeparator();
    const std::string E = FrameEncoder::encryptedSeparator();
    LogCapture::instance().clear();
    RawDataToCloudConverter converter;
    // Two undecodable frames, then three encrypted ones whose length field
    // passes their end.
    const std::string badLength = littleEndian64(9) + "xyz";
    // "abc" and "defg" follow S and fail as plain frames. Each of the other three states a length
    // of 9 with 3 bytes behind it. No token is set here, and they still count as BadLength, so the
    // length is judged without one.
    converter.produce(
        bytes(S + "abc" + S + "defg" + E + badLength + E + badLength + E + badLength + E));
    settle(converter);
    const auto counts = converter.dropCounts();
    EXPECT_EQ(counts[tavrix_pipeline::DropCause::Undecodable], 2u);
    EXPECT_EQ(counts[tavrix_pipeline::DropCause::BadLength], 3u);
    // The first drop is reported at once; the later ones wait for the interval.
    EXPECT_EQ(LogCapture::instance().count("Data stream frames dropped"), 1);
    // The first "junk" falls into the frame that the last E opened and is too short for a length
    // field; the other 19 are plain frames. The single log line expected below relies on the loop
    // ending within the report interval.
    for (int i = 0; i < 20; ++i) {
        converter.produce(bytes("junk" + S));
    }
    converter.takeResults();
    EXPECT_EQ(LogCapture::instance().count("Data stream frames dropped"), 1);
}
