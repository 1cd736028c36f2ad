/*
 * Checks the hex functions and the AES helpers through their public calls. The helpers exchange
 * ciphertext as hex text, so one 16-byte block shows up as 32 characters in the expected sizes.
 * Published vectors pin the cipher itself, round trips pin padding and the built-in key, and the
 * remaining tests pin the rule that a failure gives empty text and not an exception.
 */
#include <secure_vault/DecryptHelper.h>
#include <secure_vault/EncryptHelper.h>
#include <secure_vault/Hex.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace korvanta;
using crypto::AES_128_CBC_Cipher;
using crypto::AES_256_CBC_Cipher;
using Bytes = std::vector<unsigned char>;

// The text must decode to at most N bytes, because the copy does not check the array's size.
// Shorter input leaves zeros at the end.
template <std::size_t N>
std::array<unsigned char, N> bytesOf(const std::string& hexText)
{
    const auto bytes = util::unhex<Bytes>(hexText);
    std::array<unsigned char, N> array{};
    std::copy(bytes.begin(), bytes.end(), array.begin());
    return array;
}

// Goes through the vector<char> form of unhex, because the helpers take their plaintext as a
// string that may hold any byte value.
std::string textOf(const std::string& hexText)
{
    const auto bytes = util::unhex<std::vector<char>>(hexText);
    return std::string(bytes.begin(), bytes.end());
}

TEST(HexTest, EncodesAndDecodesBytes)
{
    const Bytes bytes{0x00, 0x0a, 0xff};
    EXPECT_EQ(util::hexBytes(bytes.data(), bytes.size()), "000aff");
    EXPECT_EQ(util::hex(bytes), "000aff");
    // An explicit length encodes only the leading bytes; the call above relies on the default,
    // which selects all of them.
    EXPECT_EQ(util::hex(bytes, 2), "000a");
    EXPECT_EQ(util::hexBytes(bytes.data(), 0), "");

    struct Case
    {
        std::string text;
        std::vector<char> bytes;
    };
    // Upper, lower and mixed case decode alike. The odd lengths 1 and 5 give no bytes at all, not
    // the complete pairs before the stray digit.
    const std::vector<Case> cases{
        {"000AFF", {0x00, 0x0a, static_cast<char>(0xff)}},
        {"000aff", {0x00, 0x0a, static_cast<char>(0xff)}},
        {"aBcD", {static_cast<char>(0xab), static_cast<char>(0xcd)}},
        {"", {}},
        {"0", {}},
        {"000af", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(util::unhex(c.text), c.bytes) << c.text;
    }
}

// First ciphertext block of NIST SP 800-38A, F.2.1 and F.2.5 (CBC encryption).
TEST(CipherTest, MatchesKnownAnswerVectors)
{
    const auto iv = bytesOf<16>("000102030405060708090a0b0c0d0e0f");
    const std::string block = textOf("6bc1bee22e409f96e93d7e117393172a");

    crypto::EncryptHelper<AES_128_CBC_Cipher> aes128(
        bytesOf<16>("2b7e151628aed2a6abf7158809cf4f3c"), iv);
    const std::string out128 = aes128.encode(block);
    // The 16-byte input fills its block, so padding adds a second one: 32 bytes, 64 hex digits.
    // Only the first 32 digits are compared, since the vector does not cover the padding block.
    ASSERT_EQ(out128.size(), 64u);
    EXPECT_EQ(out128.substr(0, 32), "7649abac8119b246cee98e9b12e9197d");

    crypto::EncryptHelper<AES_256_CBC_Cipher> aes256(
        bytesOf<32>("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"), iv);
    const std::string out256 = aes256.encode(block);
    ASSERT_EQ(out256.size(), 64u);
    EXPECT_EQ(out256.substr(0, 32), "f58c4c04d6e5f1ba779eabfb5f7bfbd6");

    // Decoding gives back exactly the 16 input bytes, which shows that the padding block is
    // removed again.
    crypto::DecryptHelper<AES_256_CBC_Cipher> back(
        bytesOf<32>("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"), iv);
    EXPECT_EQ(back.decode(out256), block);
}

// The lengths sit around the block boundary, where padding changes from filling up a block to
// adding a whole one.
TEST(CipherTest, PadsToWholeBlocksAndRoundTrips)
{
    for (const std::size_t length : {0u, 15u, 16u, 17u}) {
        const std::string text(length, 'x');
        // Length 15 gives (0 + 1) * 32 = 32 digits, while 16 and 17 both give (1 + 1) * 32 = 64.
        const std::size_t expected = (length / 16 + 1) * 32;
        {
            // An encryptor built with true and a default decryptor must share the built-in key, or
            // the round trip below fails.
            crypto::EncryptHelper<AES_128_CBC_Cipher> encryptor(true);
            crypto::DecryptHelper<AES_128_CBC_Cipher> decryptor;
            const std::string encoded = encryptor.encode(text);
            EXPECT_EQ(encoded.size(), expected) << length;
            EXPECT_EQ(encoded.find_first_not_of("0123456789abcdef"), std::string::npos);
            EXPECT_EQ(decryptor.decode(encoded), text);
        }
        {
            crypto::EncryptHelper<AES_256_CBC_Cipher> encryptor(true);
            crypto::DecryptHelper<AES_256_CBC_Cipher> decryptor;
            const std::string encoded = encryptor.encode(text);
            EXPECT_EQ(encoded.size(), expected) << length;
            EXPECT_EQ(decryptor.decode(encoded), text);
        }
    }
}

// Passing false leaves the encryptor without a key, and encode then returns empty text until
// setKeyAndIV is called.
TEST(CipherTest, UnkeyedEncryptorFailsUntilKeyed)
{
    crypto::EncryptHelper<AES_256_CBC_Cipher> encryptor(false);
    EXPECT_EQ(encryptor.encode("text"), "");
    crypto::EncryptHelper<AES_256_CBC_Cipher> builtIn(true);
    // 64 digits of '1' decode to 32 bytes of 0x11, the AES-256 key size; the 32 digits below give
    // the 16-byte IV.
    const auto key = bytesOf<32>(std::string(64, '1'));
    const auto iv = bytesOf<16>(std::string(32, '2'));
    encryptor.setKeyAndIV(key, iv);
    const std::string encoded = encryptor.encode("text");
    EXPECT_EQ(encoded.size(), 32u);
    // A different result from the built-in key shows that the key and IV just set are really in
    // use.
    EXPECT_NE(encoded, builtIn.encode("text"));
    crypto::DecryptHelper<AES_256_CBC_Cipher> decryptor(key, iv);
    EXPECT_EQ(decryptor.decode(encoded), "text");
}

TEST(CipherTest, DecodeFailuresGiveEmptyText)
{
    const std::string plain = "a secret that spans more than one block";
    crypto::EncryptHelper<AES_256_CBC_Cipher> encryptor(true);
    const std::string good = encryptor.encode(plain);
    // The 39 characters pad to 48 bytes, which makes 96 hex digits. The cut cases below depend on
    // this size.
    ASSERT_EQ(good.size(), 96u);

    const auto otherKey = bytesOf<32>(std::string(64, '7'));
    const auto otherIv = bytesOf<16>(std::string(32, '8'));
    crypto::EncryptHelper<AES_256_CBC_Cipher> foreign(otherKey, otherIv);
    const std::string underOtherKey = foreign.encode(plain);

    struct Case
    {
        const char* name;
        std::string text;
    };
    // Cutting one digit leaves 95, which cannot form pairs; cutting two leaves 47 bytes, which is
    // not a whole number of blocks. The text under another key is well formed and fails only in
    // decryption.
    const std::vector<Case> cases{
        {"empty", ""},
        {"odd length", good.substr(0, good.size() - 1)},
        {"partial block", good.substr(0, good.size() - 2)},
        {"another key", underOtherKey},
    };
    for (const Case& c : cases) {
        // A new decryptor for each case keeps one failure from influencing the next.
        crypto::DecryptHelper<AES_256_CBC_Cipher> decryptor;
        EXPECT_EQ(decryptor.decode(c.text), "") << c.name;
    }

    crypto::EncryptHelper<AES_256_CBC_Cipher> withNul(true);
    crypto::DecryptHelper<AES_256_CBC_Cipher> decryptor;
    // The explicit length 7 keeps the embedded NUL in the input. decode ends its result at the
    // first NUL, so text containing one does not survive the round trip.
    EXPECT_EQ(decryptor.decode(withNul.encode(std::string("abc\0def", 7))), "abc");
}

} // namespace
