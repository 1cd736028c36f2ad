#pragma once

#include "stream/StreamIv.h"

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace korvanta {
namespace crypto {

// Decrypts encrypted payloads of the data stream with one 32-byte key. Each
// payload gets its own IV derived from its length field (see StreamIv.h).
//
// One thread at a time: the cipher context is reused between payloads.
template <typename Cipher, typename Buffer>
class TcpDecryptHelper
{
public:
    using Key = std::array<unsigned char, 32>;

    // Throws std::runtime_error when OpenSSL cannot create or set up the context.
    explicit TcpDecryptHelper(const Key& key) : key_(key), context_(EVP_CIPHER_CTX_new())
    {
        if (context_ == nullptr) {
            throw std::runtime_error("cannot create a cipher context");
        }
        // Primed with fixed values so that the context is valid from the start;
        // decrypt sets key and IV again for every payload.
        static const unsigned char primingKey[32] = {
            0x3a, 0x91, 0x5c, 0x07, 0xe2, 0x48, 0xbd, 0x16, 0x7f, 0x20, 0xc4,
            0x8e, 0x53, 0x0b, 0xa9, 0x64, 0xd1, 0x3e, 0x85, 0x2f, 0x6a, 0xf7,
            0x19, 0xc0, 0x4d, 0xb2, 0x78, 0x0e, 0x97, 0x5b, 0xe6, 0x21};
        static const unsigned char primingIv[16] = {0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x69, 0x78,
                                                    0x87, 0x96, 0xa5, 0xb4, 0xc3, 0xd2, 0xe1, 0xf0};
        if (EVP_DecryptInit_ex(context_, Cipher()(), nullptr, primingKey, primingIv) != 1) {
            EVP_CIPHER_CTX_free(context_);
            throw std::runtime_error("cannot initialise the cipher context");
        }
    }

    ~TcpDecryptHelper() { EVP_CIPHER_CTX_free(context_); }

    TcpDecryptHelper(const TcpDecryptHelper&) = delete;
    TcpDecryptHelper& operator=(const TcpDecryptHelper&) = delete;

    const Key& key() const { return key_; }

    // payload points at the 8-byte little-endian length n, followed by n bytes
    // of ciphertext that the caller has checked are there. Returns the
    // plaintext, or an empty buffer when decryption fails.
    Buffer decrypt(const char* payload)
    {
        std::uint64_t n = 0;
        for (int i = 7; i >= 0; --i) {
            n = (n << 8) | static_cast<unsigned char>(payload[i]);
        }
        const auto iv = streamIvForLength(n);
        if (EVP_DecryptInit_ex(context_, Cipher()(), nullptr, key_.data(), iv.data()) != 1) {
            return Buffer();
        }
        const int blockSize = EVP_CIPHER_CTX_block_size(context_);
        if (n > static_cast<std::uint64_t>(INT32_MAX - blockSize)) {
            return Buffer(); // EVP takes int lengths
        }
        Buffer out;
        out.resize(static_cast<int>(n) + blockSize);
        auto* output = reinterpret_cast<unsigned char*>(out.data());
        int produced = 0;
        if (EVP_DecryptUpdate(context_, output, &produced,
                              reinterpret_cast<const unsigned char*>(payload + 8),
                              static_cast<int>(n)) != 1) {
            return Buffer();
        }
        int finalBytes = 0;
        if (EVP_DecryptFinal_ex(context_, output + produced, &finalBytes) != 1) {
            return Buffer();
        }
        out.resize(produced + finalBytes);
        return out;
    }

private:
    Key key_;
    EVP_CIPHER_CTX* context_;
};

} // namespace crypto
} // namespace korvanta
