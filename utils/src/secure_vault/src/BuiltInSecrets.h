#pragma once

#include "secure_vault/CipherSelectors.h"

#include <array>
#include <string>

// The library's built-in secrets. Every vault file and every encrypted lidar
// password depends on them, and the programs that read them (the client and
// the server) must carry the same values: never change one. They only keep
// the content from a casual look; the vault file's mode protects it.
// None of them may reach a log line or an error text.
namespace korvanta {
namespace vault {
namespace secrets {

template <typename Cipher>
struct BuiltInPair
{
    std::array<unsigned char, crypto::CipherKeyLength<Cipher>::value> key;
    std::array<unsigned char, crypto::CIPHER_IV_LENGTH> iv;
};

// Built on the caller's stack; wipe it after use.
BuiltInPair<crypto::AES_128_CBC_Cipher> builtInAes128();
BuiltInPair<crypto::AES_256_CBC_Cipher> builtInAes256();

template <typename Cipher>
BuiltInPair<Cipher> builtInPair();
template <>
BuiltInPair<crypto::AES_128_CBC_Cipher> builtInPair<crypto::AES_128_CBC_Cipher>();
template <>
BuiltInPair<crypto::AES_256_CBC_Cipher> builtInPair<crypto::AES_256_CBC_Cipher>();

// Stand in for an empty first (7 letters) or second (8 letters) key-material string.
std::string defaultFirstKeyWord();
std::string defaultSecondKeyWord();
// The 6-character word whose MD5 digest is every vault's IV.
std::string ivWord();
// The key-material pair of the lidar credential vault (16 lowercase hex digits each).
std::string lidarVaultFirstKey();
std::string lidarVaultSecondKey();

} // namespace secrets
} // namespace vault
} // namespace korvanta
