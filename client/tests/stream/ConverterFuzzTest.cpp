/*
 * Feeds damaged input to a RawDataToCloudConverter and checks that it is turned down without harm
 * to what follows. cloudOf and listOf build small, predictable messages, a FrameEncoder turns them
 * into payloads or frames, and the tests cut or alter these or send plain noise. Bare payloads go
 * straight to decodeFrame through decodeExact, while frames go through produce, after which settle
 * collects the results. The warning counters are static and shared between converters, so tests
 * compare a value read before the input with one read after it.
 */
#include "StreamFrames.h"

#include <stream/tavrix_stream_generated.h>

#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <set>

using namespace stream_test;
using tavrix_pipeline::RawDataToCloudConverter;
using tavrix_sim::FrameEncoder;

namespace {

// Index and sequence go into each position, so a cloud mixed up with one of another sequence
// differs in its points too. A sequence of 2 with 5 points gives timestamp 20 and the points (0,
// 2, -1) to (4, 2, -1). Width times height equals the number of points, a match that the Extents
// mutation breaks on purpose.
tavrix_sim::SimCloud cloudOf(const std::string& sensor, std::int64_t sequence, int points)
{
    tavrix_sim::SimCloud cloud;
    cloud.sensorId = sensor;
    cloud.sequence = sequence;
    cloud.timestamp = sequence * 10;
    cloud.width = points;
    cloud.height = 1;
    for (int i = 0; i < points; ++i) {
        cloud.positions.push_back({float(i), float(sequence), -1.f});
        cloud.intensities.push_back(float(i % 7));
    }
    return cloud;
}

tavrix_sim::SimTrackableList listOf(std::int64_t timestamp, int objects)
{
    tavrix_sim::SimTrackableList list;
    list.timestamp = timestamp;
    list.source = "fuzz";
    for (int i = 0; i < objects; ++i) {
        tavrix_sim::SimTrackable t;
        t.id = static_cast<std::uint64_t>(i + 1);
        t.sensorId = "s";
        t.values.fill(float(i));
        // Alternates so that a list of two or more objects carries both forms: object 0 has an
        // empty string, object 1 has "c".
        t.cameraId = i % 2 ? "c" : "";
        list.trackables.push_back(t);
    }
    return list;
}

// The two counters are loaded one after the other, so the sum is a consistent snapshot only while
// no decode is running. Callers settle the converter before reading it.
std::uint64_t warningTotal()
{
    return RawDataToCloudConverter::decodeWarningCount.load() +
           RawDataToCloudConverter::streamWarningCount.load();
}

// Decodes a copy of payload in a block of exactly its size, so that the
// sanitizer sees any read past its end.
bool decodeExact(RawDataToCloudConverter& converter, const std::string& payload)
{
    // An empty payload still gets one byte of storage, but decodeFrame is told that its length is
    // 0.
    std::unique_ptr<char[]> exact(new char[payload.size() ? payload.size() : 1]);
    std::memcpy(exact.get(), payload.data(), payload.size());
    try {
        return converter.decodeFrame(exact.get(), payload.size());
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

TEST(ConverterFuzzTest, TruncatedPayloadsAreNeverReadPastTheirEnd)
{
    RawDataToCloudConverter converter;
    const FrameEncoder encoder(6);
    const std::string payloads[] = {
        encoder.plainPayload(FrameEncoder::cloudMessage(cloudOf("t", 1, 5))),
        encoder.plainPayload(FrameEncoder::trackableMessage(listOf(1, 2))),
    };
    for (const std::string& payload : payloads) {
        // Starts at 0, so the empty payload is tried too, and stops one byte short of the whole,
        // which must decode.
        for (std::size_t length = 0; length < payload.size(); ++length) {
            SCOPED_TRACE(length);
            const auto before = RawDataToCloudConverter::decodeWarningCount.load();
            EXPECT_FALSE(decodeExact(converter, payload.substr(0, length)));
            // Exactly one more: a refused prefix may neither pass in silence nor be reported
            // twice.
            EXPECT_EQ(RawDataToCloudConverter::decodeWarningCount.load(), before + 1);
        }
        EXPECT_TRUE(decodeExact(converter, payload));
    }
    // One result for each whole payload; a prefix that had queued anything would raise the count.
    EXPECT_EQ(converter.takeResults().size(), 2u);

    // Encrypted frames cut short at every offset are dropped before decryption.
    const auto key = testToken();
    TokenScope token(key);
    const std::string E = FrameEncoder::encryptedSeparator();
    const std::string frame =
        encoder.encryptedFrame(FrameEncoder::cloudMessage(cloudOf("t", 2, 5)), key);
    const std::string valid =
        encoder.encryptedFrame(FrameEncoder::cloudMessage(cloudOf("ok", 3, 5)), key);
    // The first 16 bytes are the separator. Cutting from there on keeps it whole, so the converter
    // does see the start of an encrypted frame and then meets the next separator too early.
    for (std::size_t length = 16; length < frame.size(); ++length) {
        SCOPED_TRACE(length);
        converter.produce(bytes(frame.substr(0, length) + valid + E));
        // Empty arrays add no bytes, so these calls can only work on what the converter has
        // already buffered.
        converter.produce(QByteArray());
        converter.produce(QByteArray());
        auto results = settle(converter);
        ASSERT_EQ(results.size(), 1u);
        // The cast does not check the kind of result. It relies on the one survivor being the
        // cloud "ok"; its sequence of 3 tells it from the cut frame's 2.
        expectCloud(static_cast<tavrix_pipeline::CloudVariant&>(*results.front()).cloud,
                    cloudOf("ok", 3, 5));
    }
}

// Seeded mutations of valid plain and encrypted frames. After every bad frame
// a valid one still decodes exactly, and a frame that reaches decoding either
// decodes or is reported.
TEST(ConverterFuzzTest, MutatedFramesAreDroppedAndTheNextFrameDecodes)
{
    const auto key = testToken();
    TokenScope token(key);
    const FrameEncoder encoder(6);
    // The fixed seed makes each run draw the same values, so a failing iteration can be repeated.
    // One draw added or removed anywhere in the loop shifts all that come after it.
    std::mt19937_64 random(20261212);
    // Returns 0 to n - 1. An n of 0 is taken as 1 and gives 0, which avoids a division by zero.
    const auto below = [&random](std::size_t n) {
        return static_cast<std::size_t>(random() % (n ? n : 1));
    };

    RawDataToCloudConverter converter;
    // Count is the number of mutations and the bound for the draw, so a new kind must go before
    // it. Failure messages print the numeric value, with BitFlips as 0.
    enum Mutation {
        BitFlips,
        RandomU,
        RandomN,
        RandomZlib,
        BufferBytes,
        BufferWords,
        Extents,
        Count
    };
    // Extents that are negative, zero, or overflow when multiplied: 2^32 times 2^32 is 2^64, which
    // wraps to 0 in 64 unsigned bits.
    const std::int64_t extents[] = {-1,
                                    0,
                                    1,
                                    std::numeric_limits<std::int64_t>::max(),
                                    std::numeric_limits<std::int64_t>::min(),
                                    std::int64_t{1} << 32,
                                    -(std::int64_t{1} << 62)};
    for (int iteration = 0; iteration < 2500; ++iteration) {
        SCOPED_TRACE(iteration);
        const bool encrypted = iteration % 2 == 1;
        const auto mutation = static_cast<Mutation>(below(Count));

        tavrix_sim::SimCloud cloud = cloudOf("bad", iteration, 1 + static_cast<int>(below(12)));
        // Only the header lies; the cloud keeps its 1 to 12 points. In iterations divisible by 3 a
        // trackable list is sent instead, so this mutation then leaves the frame valid.
        if (mutation == Extents) {
            cloud.width = extents[below(std::size(extents))];
            cloud.height = extents[below(std::size(extents))];
        }
        std::string message = iteration % 3 == 0
                                  ? FrameEncoder::trackableMessage(listOf(iteration, 1 + below(4)))
                                  : FrameEncoder::cloudMessage(cloud);
        if (mutation == BufferBytes) {
            for (std::size_t i = 0, n = 1 + below(4); i < n; ++i) {
                message[below(message.size())] = static_cast<char>(random());
            }
        } else if (mutation == BufferWords) {
            // Offsets and lengths pointing anywhere, the union type included.
            static const std::uint32_t words[] = {0,          1,          0x7fffffff, 0x80000000,
                                                  0xffffffff, 0xfffffff0, 12,         0x10000};
            // Picks a word on a four-byte boundary that lies wholly inside the message: with 103
            // bytes the highest start is 96, and bytes 96 to 99 are replaced.
            const std::size_t at = below(message.size() / 4) * 4;
            const std::uint32_t word =
                below(2) ? words[below(std::size(words))] : static_cast<std::uint32_t>(random());
            std::memcpy(&message[at], &word, 4);
            if (below(4) == 0) {
                message.resize(below(message.size()));
            }
        }
        // Changes to the message were made before this compression, so the checksum agrees with
        // them and the damage reaches the code behind zlib. The mutations below hit the compressed
        // bytes or the four bytes in front of them.
        std::string payload = encoder.plainPayload(message);
        if (mutation == BitFlips) {
            // Distinct bytes: two flips of one bit would cancel.
            std::set<std::size_t> at;
            for (std::size_t i = 0, n = 1 + below(8); i < n; ++i) {
                // Skips the first four bytes, which stand outside the zlib data and its checksum;
                // RandomU covers them.
                at.insert(4 + below(payload.size() - 4));
            }
            for (std::size_t i : at) {
                payload[i] ^= static_cast<char>(1 << below(8));
            }
        } else if (mutation == RandomU) {
            const std::uint32_t u = static_cast<std::uint32_t>(random());
            std::memcpy(&payload[0], &u, 4);
        } else if (mutation == RandomZlib) {
            for (std::size_t i = 4; i < payload.size(); ++i) {
                payload[i] = static_cast<char>(random());
            }
        }
        std::string frame;
        if (encrypted) {
            // The payload is encrypted after its mutation, so decryption succeeds and the damage
            // shows only afterwards.
            frame = FrameEncoder::encryptedSeparator() +
                    FrameEncoder::encryptedPayload(FrameEncoder::cloudSeparator() + payload, key);
            if (mutation == RandomN) {
                // Overwrites the eight bytes behind the 16-byte separator. Half of the values are
                // kept below the frame's size, because a random 64-bit number would hardly ever be
                // that small. Plain frames have no such field and stay valid.
                const std::uint64_t n = below(2) ? random() : below(frame.size());
                std::memcpy(&frame[16], &n, 8);
            }
        } else {
            frame = FrameEncoder::cloudSeparator() + payload;
        }
        const std::string& separator =
            encrypted ? FrameEncoder::encryptedSeparator() : FrameEncoder::cloudSeparator();

        const auto warningsBefore = warningTotal();
        converter.produce(bytes(frame + separator));
        converter.produce(QByteArray());
        auto badResults = settle(converter);
        // Read only after settle, since a decode still running could raise a counter later.
        const bool reported = warningTotal() > warningsBefore;
        const bool silentDropAllowed = encrypted && mutation == RandomN;
        // A result is accepted as well, because some mutations leave the frame valid or change it
        // into another readable one.
        EXPECT_TRUE(reported || badResults.size() == 1 || silentDropAllowed)
            << "mutation " << mutation << ": neither decoded nor reported";
        EXPECT_LE(badResults.size(), 1u);
        if (mutation == BitFlips || mutation == RandomZlib) {
            EXPECT_TRUE(badResults.empty()) << "zlib's checksum lets no flip through";
        }

        // Out of frame or not, the next frame that starts with its separator decodes.
        const tavrix_sim::SimCloud good = cloudOf("good", iteration, 3);
        const std::string goodMessage = FrameEncoder::cloudMessage(good);
        // The good frame is closed by the separator of its own kind, as the bad one was.
        converter.produce(bytes((encrypted ? encoder.encryptedFrame(goodMessage, key)
                                           : encoder.plainFrame(goodMessage)) +
                                separator));
        converter.produce(QByteArray());
        auto goodResults = settle(converter);
        ASSERT_EQ(goodResults.size(), 1u) << "mutation " << mutation;
        expectCloud(static_cast<tavrix_pipeline::CloudVariant&>(*goodResults.front()).cloud, good);
    }
}

TEST(ConverterFuzzTest, BytesWithoutSeparatorsStayBounded)
{
    RawDataToCloudConverter converter;
    std::mt19937_64 random(7);
    QByteArray block(1 << 20, '\0');
    const auto before = RawDataToCloudConverter::slackWarningCount.load();
    // 80 MiB without a separator: more than the bound, dropped once.
    for (int i = 0; i < 80; ++i) {
        for (int j = 0; j < block.size(); j += 8) {
            const std::uint64_t value = random();
            // Writing through data() detaches the array if the converter still shares it, so
            // blocks already handed over keep their bytes.
            std::memcpy(block.data() + j, &value, 8);
        }
        converter.produce(block);
    }
    // The count of one depends on the 80 blocks: enough to pass the bound once, too few to pass it
    // twice.
    EXPECT_EQ(RawDataToCloudConverter::slackWarningCount.load(), before + 1);

    // The frame arrives behind whatever noise is still buffered, so its separator has to be found
    // in the middle of the data.
    const tavrix_sim::SimCloud cloud = cloudOf("after", 1, 4);
    converter.produce(bytes(FrameEncoder(6).plainFrame(FrameEncoder::cloudMessage(cloud)) +
                            FrameEncoder::cloudSeparator()));
    converter.produce(QByteArray());
    auto results = settle(converter);
    ASSERT_EQ(results.size(), 1u);
    expectCloud(static_cast<tavrix_pipeline::CloudVariant&>(*results.front()).cloud, cloud);
}
