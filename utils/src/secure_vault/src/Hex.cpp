/*
 * Converts between raw bytes and lowercase hexadecimal text, two digits per byte with the high
 * half first. The templates are defined here, so a further byte or buffer type needs its own line
 * among the explicit instantiations at the end.
 */
#include "secure_vault/Hex.h"

namespace korvanta {
namespace util {

namespace {

unsigned nibble(char digit)
{
    if (digit >= '0' && digit <= '9') {
        return static_cast<unsigned>(digit - '0');
    }
    if (digit >= 'a' && digit <= 'f') {
        return static_cast<unsigned>(digit - 'a' + 10);
    }
    if (digit >= 'A' && digit <= 'F') {
        return static_cast<unsigned>(digit - 'A' + 10);
    }
    return 0;
}

} // namespace

template <typename Byte>
std::string hexBytes(const Byte* data, std::uint64_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(static_cast<std::size_t>(length) * 2);
    for (std::uint64_t i = 0; i < length; ++i) {
        // Without this cast a negative signed byte would shift to a negative index into digits.
        const auto byte = static_cast<unsigned char>(data[i]);
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0f]);
    }
    return text;
}

template <typename Byte>
std::string hex(const std::vector<Byte>& data, std::uint64_t length)
{
    // Zero or a length past the end selects the whole vector: of 3 bytes, length 2 encodes two,
    // while 0 and 9 encode all three.
    if (length == 0 || length > data.size()) {
        length = data.size();
    }
    return hexBytes(data.data(), length);
}

template <typename Buffer>
Buffer unhex(const std::string& text)
{
    Buffer bytes;
    // An odd count cannot be split into pairs, so it gives the same empty result as empty text.
    if (text.size() % 2 != 0) {
        return bytes;
    }
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const unsigned value = (nibble(text[i]) << 4) | nibble(text[i + 1]);
        bytes.push_back(static_cast<typename Buffer::value_type>(value));
    }
    return bytes;
}

template std::string hexBytes<unsigned char>(const unsigned char*, std::uint64_t);
template std::string hex<unsigned char>(const std::vector<unsigned char>&, std::uint64_t);
template std::vector<char> unhex<std::vector<char>>(const std::string&);
template std::vector<unsigned char> unhex<std::vector<unsigned char>>(const std::string&);

} // namespace util
} // namespace korvanta
