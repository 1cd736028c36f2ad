/*
 * Pins the stream's byte format to fixed values: the separators, the UUID parser, the IV
 * derivation and two recorded frames, one plain and one encrypted. The recorded frames are first
 * decoded by the converter and compared with content written out by hand. The last test goes the
 * other way and has the simulated server's encoder rebuild the same bytes. Tests that only pair
 * encoder and converter could miss an error both share; these fixed bytes expose it.
 */
#include "StreamFixtures.h"
#include "StreamTestSupport.h"

#include "stream/StreamIv.h"
#include "stream/UuidBytes.h"

#include <stdexcept>

#include <zlib.h>

using namespace stream_test;
using tavrix_pipeline::RawDataToCloudConverter;

TEST(StreamWireFormatTest, SeparatorsAreTheRawBytesOfTheContractsUuids)
{
    RawDataToCloudConverter converter;
    const auto& cloud = converter.cloudSeparator();
    const auto& encrypted = converter.encryptedSeparator();
    EXPECT_EQ(std::string(cloud.begin(), cloud.end()), fromHex("dafe67b1e43802a6d887495174ba3717"));
    EXPECT_EQ(std::string(encrypted.begin(), encrypted.end()),
              fromHex("8ccfa7d557ab1e776fd30b313e08c8c3"));
}

TEST(StreamWireFormatTest, UuidReaderIsStrict)
{
    // Most of the bad texts are 36 characters long like a valid one, so a length check alone would
    // let them through; dash positions and digits must be checked too. Upper, lower and mixed case
    // must give the same 16 bytes.
    const struct
    {
        const char* text;
        bool valid;
    } cases[] = {
        {"dafe67b1-e438-02a6-d887-495174ba3717", true},
        {"DAFE67B1-E438-02A6-D887-495174BA3717", true},
        {"DaFe67b1-E438-02a6-d887-495174bA3717", true},
        {"dafe67b1e438-02a6-d887-495174ba3717", false},   // missing dash, 35 characters
        {"dafe67b1-e43802a6-d887-495174ba37170", false},  // dash moved
        {"dafe67b1-e438-02a6-d887-495174ba37170", false}, // 37 characters
        {"dafe67b1-e438-02a6-d887-495174ba371", false},   // 35 characters
        {"{dafe67b1-e438-02a6-d887-495174ba37}", false},  // braces
        {"dafe67b1-e438-02a6-d887-495174ba371g", false},  // not hexadecimal
        {"dafe67b1-e438-02a6-d887--95174ba3717", false},  // extra dash
        {"dafe67b1 e438-02a6-d887-495174ba3717", false},  // space for a dash
        {"dafe67b1dd438d02a6dd887d495174ba3717", false},  // digits for dashes
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.valid) {
            const auto bytes = tavrix_pipeline::uuidBytesFromText(c.text);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
                      fromHex("dafe67b1e43802a6d887495174ba3717"));
        } else {
            EXPECT_THROW(tavrix_pipeline::uuidBytesFromText(c.text), std::invalid_argument);
        }
    }
}

TEST(StreamWireFormatTest, IvIsTheMd5OfTheWrappedSquareOfTheLength)
{
    // Known answers from Python's hashlib.
    const struct
    {
        std::uint64_t n;
        const char* md5;
    } cases[] = {
        {1, "33cdeccccebe80329f1fdbee7f5874cb"},
        {254, "85b9a153b4376a4b9a9f6b0820f76826"},
        {0x100000000ull, "7dea362b3fac8e00956a4952a3d4f474"},        // n × n wraps to 0
        {0xFFFFFFFFFFFFFFFFull, "33cdeccccebe80329f1fdbee7f5874cb"}, // wraps to 1
        {0x123456789ull, "82309ba43d89e6e5f4037e47a9b07fc9"},
    };
    // The square is taken modulo 2^64, so the largest length has the same digest as length 1. The
    // converter's function and the encoder's are each held to the known digest, not just to each
    // other.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        const auto iv = korvanta::crypto::streamIvForLength(c.n);
        EXPECT_EQ(std::string(iv.begin(), iv.end()), fromHex(c.md5));
        EXPECT_EQ(tavrix_sim::FrameEncoder::ivForLength(c.n), fromHex(c.md5));
    }
}

TEST(StreamWireFormatTest, PlainFixtureDecodesToItsCloud)
{
    RawDataToCloudConverter converter;
    const QByteArray frame = bytes(fromHex(FIXTURE_PLAIN_CLOUD_FRAME_HEX));
    // The extra separator opens a second frame with no payload. It and the empty block after it
    // must add no result, hence the single result expected below.
    converter.produce(frame + bytes(tavrix_sim::FrameEncoder::cloudSeparator()));
    converter.produce(QByteArray());
    auto results = settle(converter);
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results.front()->kind, 1);
    // The cast relies on the kind checked just above, and the reference points into results, which
    // must stay alive until the comparison is done.
    const StreamCloud& cloud = static_cast<tavrix_pipeline::CloudVariant&>(*results.front()).cloud;

    tavrix_sim::SimCloud expected;
    expected.sensorId = "fixture-lidar";
    expected.sequence = 7;
    expected.timestamp = 123456789;
    expected.width = 3;
    expected.height = 2;
    // Six points fill the 3 by 2 grid; i = 2 gives (2, 2.5, -2) with intensity 20. These values
    // are exact in float, so expectCloud can compare them without a tolerance.
    for (int i = 0; i < 6; ++i) {
        expected.positions.push_back({float(i), i + 0.5f, float(-i)});
        expected.intensities.push_back(10.f * i);
    }
    expectCloud(cloud, expected);
}

TEST(StreamWireFormatTest, EncryptedFixtureDecodesToItsList)
{
    // Set before any bytes are produced, because encrypted frames wait for a token. Being declared
    // first, it is also destroyed last, after the converter.
    TokenScope token(tavrix_sim::tokenFromHex(FIXTURE_KEY_HEX));
    RawDataToCloudConverter converter;
    const QByteArray frame = bytes(fromHex(FIXTURE_ENCRYPTED_TRACKABLES_FRAME_HEX));
    converter.produce(frame + bytes(tavrix_sim::FrameEncoder::encryptedSeparator()));
    converter.produce(QByteArray());
    auto results = settle(converter);
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results.front()->kind, 2);
    const Trackables& set =
        static_cast<tavrix_pipeline::TrackableVariant&>(*results.front()).trackables;

    tavrix_sim::SimTrackableList expected;
    expected.timestamp = 987654321;
    expected.source = "fixture-tracker";
    tavrix_sim::SimTrackable absent; // ascending ids: 7 first
    absent.id = 7;
    absent.coordinateFrame = -1;
    absent.timestamp = 222;
    absent.values[0] = 0.5f;
    absent.values[1] = -0.5f;
    absent.values[2] = 0.25f;
    absent.values[18] = 1.5f;
    tavrix_sim::SimTrackable full;
    full.id = 41;
    full.coordinateFrame = 3;
    full.sensorId = "lidar-a";
    full.timestamp = 111;
    // Twenty different values, so two swapped fields cannot go unnoticed.
    for (int i = 0; i < 20; ++i) {
        full.values[i] = float(i + 1);
    }
    full.classification = 0x1FFFF; // only the low 15 bits are kept
    full.cameraId = "ptz-1";
    expected.trackables = {absent, full};
    expectTrackables(set, expected);
    // Checked separately because expectTrackables does not compare the probability.
    EXPECT_FLOAT_EQ(set.classifications()->at(7).getClassificationProbability(), 1.f);
}

// The encoder writes the fixtures' bytes from their content, so the test peers
// speak what an independent implementation speaks.
TEST(StreamWireFormatTest, EncoderReproducesTheFixtureBytes)
{
    const std::string plainFrame = fromHex(FIXTURE_PLAIN_CLOUD_FRAME_HEX);
    const std::string payload = plainFrame.substr(16);
    // The message size comes from the low two bytes of the payload's 4-byte header, low byte
    // first: 0x2C 0x01 would give 300. The masks stop a byte above 0x7F from being sign-extended
    // where char is signed.
    QByteArray message(static_cast<int>(payload[0] & 0xff) | (payload[1] & 0xff) << 8, '\0');
    uLongf length = message.size();
    // On entry length is the room in the buffer, on return the bytes written; too small a buffer
    // gives an error instead of Z_OK.
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(message.data()), &length,
                         reinterpret_cast<const Bytef*>(payload.data() + 4), payload.size() - 4),
              Z_OK);
    tavrix_sim::FrameEncoder encoder(6);
    EXPECT_EQ(encoder.plainFrame(message.toStdString()), plainFrame);

    const std::string encryptedFrame = fromHex(FIXTURE_ENCRYPTED_TRACKABLES_FRAME_HEX);
    tavrix_pipeline::RawDataToCloudConverter::DecryptHelper helper(
        tavrix_sim::tokenFromHex(FIXTURE_KEY_HEX));
    // The pointer starts past the 16-byte separator. No size is passed, so decrypt has to find the
    // length in the payload itself.
    const QByteArray plaintext = helper.decrypt(encryptedFrame.data() + 16);
    ASSERT_EQ(plaintext.size(), static_cast<int>(encryptedFrame.size()) - 24);
    // What was encrypted is itself a plain frame with its separator. This one holds a trackable
    // list, so the cloud separator marks plain frames of either kind.
    EXPECT_EQ(plaintext.left(16).toStdString(), tavrix_sim::FrameEncoder::cloudSeparator());
    // Encrypts the decrypted bytes again rather than a newly compressed message, so this
    // comparison tests the encryption step alone. It can match only because the same key and
    // plaintext give the same output each time.
    EXPECT_EQ(tavrix_sim::FrameEncoder::encryptedSeparator() +
                  tavrix_sim::FrameEncoder::encryptedPayload(
                      plaintext.toStdString(), tavrix_sim::tokenFromHex(FIXTURE_KEY_HEX)),
              encryptedFrame);
}
