/*
 * Turns hexadecimal ciphertext back into text through one libcrypto context that the object owns
 * until its destruction. Both constructors go through init(), which records in keyed whether
 * libcrypto accepted the key and IV. decode() tests that flag, so a failed setup shows up as an
 * empty result and not as an exception. decode() also finishes the operation that init() started,
 * and nothing here starts another.
 */
#include "secure_vault/DecryptHelper.h"

#include "BuiltInSecrets.h"
#include "secure_vault/Hex.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <new>

namespace korvanta {
namespace crypto {

template <typename Cipher, typename Buffer>
DecryptHelper<Cipher, Buffer>::DecryptHelper(const Key& key, const IV& iv)
    : context(EVP_CIPHER_CTX_new())
{
    if (context == nullptr) {
        throw std::bad_alloc();
    }
    init(key, iv);
}

template <typename Cipher, typename Buffer>
DecryptHelper<Cipher, Buffer>::DecryptHelper() : context(EVP_CIPHER_CTX_new())
{
    if (context == nullptr) {
        throw std::bad_alloc();
    }
    auto pair = vault::secrets::builtInPair<Cipher>();
    init(pair.key, pair.iv);
    OPENSSL_cleanse(&pair, sizeof(pair));
}

template <typename Cipher, typename Buffer>
DecryptHelper<Cipher, Buffer>::~DecryptHelper()
{
    EVP_CIPHER_CTX_free(context);
}

template <typename Cipher, typename Buffer>
void DecryptHelper<Cipher, Buffer>::init(const Key& key, const IV& iv)
{
    keyed = EVP_DecryptInit_ex(context, this->cipher(), nullptr, key.data(), iv.data()) == 1;
    if (!keyed) {
        ERR_clear_error();
    }
}

template <typename Cipher, typename Buffer>
std::string DecryptHelper<Cipher, Buffer>::decode(const std::string& hexText)
{
    const Buffer in = util::unhex<Buffer>(hexText);
    const int blockSize = EVP_CIPHER_get_block_size(this->cipher());
    // The bound keeps the later cast to int and the sum of both output lengths from overflowing.
    if (!keyed || in.size() > static_cast<std::size_t>(INT_MAX - blockSize)) {
        return std::string();
    }
    Buffer out(in.size() + static_cast<std::size_t>(blockSize));
    int updateLength = 0;
    int finalLength = 0;
    // Update holds back the last block until Final has checked its padding: 32 digits that carry a
    // 5-byte text give 16 bytes of input, 0 bytes from Update and 5 from Final.
    const bool ok = EVP_DecryptUpdate(context, out.data(), &updateLength, in.data(),
                                      static_cast<int>(in.size())) == 1 &&
                    EVP_DecryptFinal_ex(context, out.data() + updateLength, &finalLength) == 1;
    if (!ok) {
        ERR_clear_error();
        return std::string();
    }
    const auto end = out.begin() + (updateLength + finalLength);
    const auto nul = std::find(out.begin(), end, 0);
    std::string text(out.begin(), nul);
    // Wipes the working copy of the plaintext before its memory is released; the caller's string
    // remains.
    OPENSSL_cleanse(out.data(), out.size());
    return text;
}

template class DecryptHelper<AES_128_CBC_Cipher, std::vector<unsigned char>>;
template class DecryptHelper<AES_256_CBC_Cipher, std::vector<unsigned char>>;

} // namespace crypto
} // namespace korvanta
