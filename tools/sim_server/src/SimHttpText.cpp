/*
 * Helpers for the text side of HTTP authentication: finding and splitting header values, decoding
 * and quoting, hashing, and encrypting under a user name and password. They keep no state between
 * calls. md5() feeds both the hex digest and the pair of values handed to the cipher helpers. A
 * failing digest or random generator throws, while text that is not valid base64 or hex gives an
 * empty string.
 */
#include "SimHttpText.h"

#include <secure_vault/DecryptHelper.h>
#include <secure_vault/EncryptHelper.h>
#include <secure_vault/Hex.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace korvanta::tavrix::sim::http_text {

namespace {

std::array<unsigned char, 16> md5(const std::string& bytes)
{
    std::array<unsigned char, 16> digest{};
    unsigned int length = 0;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1)
        throw std::runtime_error("MD5 failed");
    return digest;
}

} // namespace

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The key starts with CRLF, so Host can't match inside X-Host and the request line is not taken
// for a header. Lowering keeps the length, so a position found in the lowered copy holds in head,
// and the value keeps its case. The first of duplicate headers wins; a missing header and an empty
// one both give an empty string.
std::string headerValue(const std::string& head, const std::string& name)
{
    const std::string lowered = lower(head);
    const std::string key = "\r\n" + lower(name) + ":";
    const auto at = lowered.find(key);
    if (at == std::string::npos)
        return {};
    auto begin = at + key.size();
    const auto end = head.find("\r\n", begin);
    while (begin < end && head[begin] == ' ')
        ++begin;
    return head.substr(begin, end - begin);
}

// Empty pieces are kept: a,,b gives three parts, and empty text gives one empty part.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string::size_type begin = 0;
    while (true) {
        const auto end = text.find(separator, begin);
        parts.push_back(text.substr(begin, end - begin));
        if (end == std::string::npos)
            return parts;
        begin = end + 1;
    }
}

std::string md5Hex(const std::string& bytes)
{
    const auto digest = md5(bytes);
    return util::hexBytes(digest.data(), digest.size());
}

std::string randomHex()
{
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw std::runtime_error("no random bytes");
    return util::hexBytes(bytes.data(), bytes.size());
}

// Skips the scheme up to the first space, then reads name=value pairs: Digest realm="a,b", nc=1
// gives realm as a,b and nc as 1. Names are lowered, and a repeated name keeps its last value.
std::map<std::string, std::string> authParameters(const std::string& header)
{
    std::map<std::string, std::string> parameters;
    auto at = header.find(' ');
    while (at != std::string::npos && at < header.size()) {
        while (at < header.size() && (header[at] == ' ' || header[at] == ','))
            ++at;
        const auto equals = header.find('=', at);
        if (equals == std::string::npos)
            break;
        const std::string key = lower(header.substr(at, equals - at));
        std::string value;
        at = equals + 1;
        if (at < header.size() && header[at] == '"') {
            for (++at; at < header.size() && header[at] != '"'; ++at) {
                if (header[at] == '\\' && at + 1 < header.size())
                    ++at;
                value += header[at];
            }
            // Steps over the closing quote; if that is missing, the position ends up past the
            // header and the outer loop stops.
            ++at;
        } else {
            const auto end = header.find(',', at);
            value = header.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end;
        }
        parameters[key] = value;
    }
    return parameters;
}

// TWE= first decodes to three bytes, then loses one for its padding, which leaves Ma. Bad input
// gives the same empty result as empty text.
std::string base64Decode(const std::string& text)
{
    std::string out((text.size() / 4 + 1) * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0)
        return {};
    out.resize(static_cast<std::size_t>(n));
    // EVP_DecodeBlock keeps the bytes that the padding stands for.
    for (auto pad = text.rbegin(); pad != text.rend() && *pad == '=' && !out.empty(); ++pad)
        out.pop_back();
    return out;
}

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The digest of the user goes first and that of the password second; decryptFor() has to keep this
// order to read the text back.
std::string encryptFor(const std::string& user, const std::string& password,
                       const std::string& plaintext)
{
    crypto::EncryptHelper<crypto::AES_128_CBC_Cipher> helper(md5(user), md5(password));
    return helper.encode(plaintext);
}

std::string decryptFor(const std::string& user, const std::string& password,
                       const std::string& hexText)
{
    // Empty text passes this test and goes on to decode().
    const bool isHex = std::all_of(hexText.begin(), hexText.end(),
                                   [](unsigned char c) { return std::isxdigit(c) != 0; });
    if (!isHex)
        return {};
    crypto::DecryptHelper<crypto::AES_128_CBC_Cipher> helper(md5(user), md5(password));
    return helper.decode(hexText);
}

} // namespace korvanta::tavrix::sim::http_text
