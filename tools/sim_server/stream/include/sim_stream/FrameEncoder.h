#pragma once

#include "sim_stream/SimFrames.h"

#include <cstdint>
#include <string>

namespace tavrix_sim {

// Writes data-stream frames as the perception server does: a FlatBuffers
// message, inflated size and zlib stream, optionally AES-256-CTR encrypted
// with the IV taken from the ciphertext length, behind a 16-byte separator.
// Byte strings are std::string. Stateless apart from the zlib level; any
// thread.
class FrameEncoder
{
public:
    explicit FrameEncoder(int zlibLevel = 6) : zlibLevel_(zlibLevel) {}

    static std::string cloudMessage(const SimCloud& cloud);
    static std::string trackableMessage(const SimTrackableList& list);

    // uint32 little-endian inflated size, then one zlib stream.
    std::string plainPayload(const std::string& message) const;
    // uint64 little-endian n, then n bytes of ciphertext of plaintext.
    static std::string encryptedPayload(const std::string& plaintext, const SimToken& key);

    // Separator and payload: plain, or (encrypted) the cloud separator and the
    // plain payload encrypted behind the encrypted separator.
    std::string plainFrame(const std::string& message) const;
    std::string encryptedFrame(const std::string& message, const SimToken& key) const;

    static const std::string& cloudSeparator();
    static const std::string& encryptedSeparator();

    // The 16-byte IV for a ciphertext of n bytes.
    static std::string ivForLength(std::uint64_t n);

private:
    int zlibLevel_;
};

// 64 hexadecimal digits to a token; throws std::invalid_argument otherwise.
SimToken tokenFromHex(const std::string& hex);

} // namespace tavrix_sim
