/*
 * Turns simulated clouds and object lists into the byte frames that go out on the stream. A
 * message is first serialized with FlatBuffers, then compressed behind a length prefix, and put
 * after a separator that marks the start of a frame. In the encrypted form that whole plain frame
 * becomes the plaintext, and a second separator and a length prefix go before the ciphertext.
 * Failures in zlib or OpenSSL surface as exceptions, so a caller gets either a complete frame or
 * none.
 */
#include "sim_stream/FrameEncoder.h"

#include <stream/tavrix_stream_generated.h>

#include <openssl/evp.h>
#include <zlib.h>

#include <memory>
#include <stdexcept>

namespace tavrix_sim {

namespace fbs = tavrix::stream;

namespace {

// The separators as the server keeps them: the raw bytes of two UUIDs.
std::string bytesOfUuid(const char* text)
{
    // Dashes are dropped first, so that each pair of digits forms one byte: "dafe67b1-..." gives
    // 32 digits and 16 bytes, starting with 0xda.
    std::string hex;
    for (const char* c = text; *c; ++c) {
        if (*c != '-') {
            hex += *c;
        }
    }
    std::string bytes;
    // The test on i + 1 keeps substr to full pairs; an odd last digit would be ignored.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

// Writes the lowest byte first whatever the host's byte order: 0x0102 as a 64-bit value becomes 02
// 01 and six zero bytes. The value is widened before the shift, so a narrow T is not shifted past
// its own width.
template <typename T>
void appendLittleEndian(std::string& out, T value)
{
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        out += static_cast<char>(static_cast<std::uint64_t>(value) >> (8 * i));
    }
}

// Reads three neighbouring values, so first may be at most 17.
fbs::Vec3 vec(const std::array<float, 20>& v, int first)
{
    return fbs::Vec3(v[first], v[first + 1], v[first + 2]);
}

} // namespace

const std::string& FrameEncoder::cloudSeparator()
{
    static const std::string bytes = bytesOfUuid("dafe67b1-e438-02a6-d887-495174ba3717");
    return bytes;
}

const std::string& FrameEncoder::encryptedSeparator()
{
    static const std::string bytes = bytesOfUuid("8ccfa7d5-57ab-1e77-6fd3-0b313e08c8c3");
    return bytes;
}

// FlatBuffers forbids starting a vector, string or table while another table is being built. That
// is why the children are created first and only their offsets go into the parent, ending with the
// root message.
std::string FrameEncoder::cloudMessage(const SimCloud& cloud)
{
    // Only a starting size that saves reallocations; the builder grows when it needs more.
    flatbuffers::FlatBufferBuilder builder(cloud.positions.size() * 16 + 1024);
    std::vector<fbs::Vec3> positions;
    positions.reserve(cloud.positions.size());
    for (const auto& p : cloud.positions) {
        positions.emplace_back(p[0], p[1], p[2]);
    }
    const auto positionsOffset = builder.CreateVectorOfStructs(positions);
    const auto intensitiesOffset = builder.CreateVector(cloud.intensities);
    const auto points = fbs::CreatePointCloudPoints(builder, positionsOffset, intensitiesOffset);
    const auto header = fbs::CreatePointCloudHeader(builder, builder.CreateString(cloud.sensorId),
                                                    cloud.sequence, cloud.timestamp);
    const auto message =
        fbs::CreatePointCloudMessage(builder, points, header, cloud.width, cloud.height);
    builder.Finish(fbs::CreateStreamMessage(builder, fbs::StreamMessageType_PointCloudMessage,
                                            message.Union()));
    // The buffer belongs to the builder, so its bytes are copied out before the builder goes away.
    return std::string(reinterpret_cast<const char*>(builder.GetBufferPointer()),
                       builder.GetSize());
}

std::string FrameEncoder::trackableMessage(const SimTrackableList& list)
{
    flatbuffers::FlatBufferBuilder builder(1024 + list.trackables.size() * 200);
    std::vector<flatbuffers::Offset<fbs::TrackableMessage>> trackables;
    for (const SimTrackable& t : list.trackables) {
        const auto sensor = builder.CreateString(t.sensorId);
        const auto camera = builder.CreateString(t.cameraId);
        // Fixes the layout of values: six triples from index 0 to 17, then two scalars at 18 and
        // 19. SceneGenerator::trackables() fills the array in this same order.
        const fbs::Vec3 position = vec(t.values, 0), velocity = vec(t.values, 3),
                        acceleration = vec(t.values, 6), centroid = vec(t.values, 9),
                        size = vec(t.values, 12), anchor = vec(t.values, 15);
        trackables.push_back(fbs::CreateTrackableMessage(
            builder, t.coordinateFrame, t.id, sensor, t.timestamp, &position, &velocity,
            &acceleration, &centroid, &size, &anchor, t.values[18], t.values[19], t.classification,
            camera));
    }
    const auto source = builder.CreateString(list.source);
    const auto vector = builder.CreateVector(trackables);
    const auto message = fbs::CreateTrackableListMessage(builder, list.timestamp, source, vector);
    builder.Finish(fbs::CreateStreamMessage(builder, fbs::StreamMessageType_TrackableListMessage,
                                            message.Union()));
    return std::string(reinterpret_cast<const char*>(builder.GetBufferPointer()),
                       builder.GetSize());
}

// Builds four bytes of uncompressed size, then the zlib stream. The prefix has 32 bits, so a
// message must stay below 4 GiB.
std::string FrameEncoder::plainPayload(const std::string& message) const
{
    // This is zlib's worst case for the input size; compress2 replaces length with the size really
    // used, and the string is then cut to it.
    uLongf length = compressBound(message.size());
    std::string out(4 + length, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&out[4]), &length,
                  reinterpret_cast<const Bytef*>(message.data()), message.size(),
                  zlibLevel_) != Z_OK) {
        throw std::runtime_error("zlib compression failed");
    }
    out.resize(4 + length);
    // The size before compression, lowest byte first: 1000 is 0x3e8 and gives e8 03 00 00.
    const auto size = static_cast<std::uint32_t>(message.size());
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<char>(size >> (8 * i));
    }
    return out;
}

// Derives the IV from the plaintext length alone: n squared, modulo 2^64, is written as eight
// little-endian bytes and hashed. For n = 3 the hash input is 09 and seven zero bytes. The 16-byte
// MD5 digest is exactly the IV size of AES in CTR mode.
std::string FrameEncoder::ivForLength(std::uint64_t n)
{
    std::string square;
    appendLittleEndian<std::uint64_t>(square, n * n);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(square.data(), square.size(), digest, &length, EVP_md5(), nullptr) != 1) {
        throw std::runtime_error("MD5 failed");
    }
    return std::string(reinterpret_cast<const char*>(digest), length);
}

// Builds eight bytes of plaintext length, unencrypted, then the ciphertext. The cipher reads 32
// key bytes, and OpenSSL takes the length as an int, so the plaintext must fit in one.
std::string FrameEncoder::encryptedPayload(const std::string& plaintext, const SimToken& key)
{
    const std::uint64_t n = plaintext.size();
    const std::string iv = ivForLength(n);
    // The smart pointer frees the context on the throwing path too.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            &EVP_CIPHER_CTX_free);
    std::string out;
    appendLittleEndian<std::uint64_t>(out, n);
    out.resize(8 + n + 16);
    int produced = 0;
    int finalBytes = 0;
    auto* output = reinterpret_cast<unsigned char*>(&out[8]);
    // The steps run left to right and stop at the first failure, so a null context never reaches
    // OpenSSL.
    if (!context ||
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_ctr(), nullptr, key.data(),
                           reinterpret_cast<const unsigned char*>(iv.data())) != 1 ||
        EVP_EncryptUpdate(context.get(), output, &produced,
                          reinterpret_cast<const unsigned char*>(plaintext.data()),
                          static_cast<int>(n)) != 1 ||
        EVP_EncryptFinal_ex(context.get(), output + produced, &finalBytes) != 1) {
        throw std::runtime_error("AES-256-CTR encryption failed");
    }
    // CTR adds no padding, so the ciphertext is as long as the plaintext; this cuts off the 16
    // spare bytes.
    out.resize(8 + produced + finalBytes);
    return out;
}

std::string FrameEncoder::plainFrame(const std::string& message) const
{
    return cloudSeparator() + plainPayload(message);
}

// The inner separator is encrypted along with the payload, so decryption yields exactly what
// plainFrame() returns. A plain frame of 100 bytes becomes 16 + 8 + 100 = 124.
std::string FrameEncoder::encryptedFrame(const std::string& message, const SimToken& key) const
{
    return encryptedSeparator() + encryptedPayload(cloudSeparator() + plainPayload(message), key);
}

SimToken tokenFromHex(const std::string& hex)
{
    // Checked up front because std::stoi is more lenient: it would accept a sign or a space, or
    // stop quietly at a bad second digit.
    if (hex.size() != 64 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        throw std::invalid_argument("a security token is 64 hexadecimal digits");
    }
    SimToken token{};
    for (std::size_t i = 0; i < token.size(); ++i) {
        token[i] = static_cast<unsigned char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    }
    return token;
}

} // namespace tavrix_sim
