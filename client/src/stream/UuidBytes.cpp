/*
 * Turns a UUID's 36-character text into 16 bytes in a single pass, testing the length first and
 * each dash and digit as it goes, so bytes come back only when the whole text fits.
 */
#include "stream/UuidBytes.h"

#include <stdexcept>

namespace tavrix_pipeline {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

UuidBytes uuidBytesFromText(const std::string& text)
{
    const auto fail = [&text]() {
        return std::invalid_argument("not a UUID text: \"" + text + "\"");
    };
    if (text.size() != 36) {
        throw fail();
    }
    UuidBytes bytes{};
    std::size_t digit = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dashHere = i == 8 || i == 13 || i == 18 || i == 23;
        if (dashHere) {
            if (text[i] != '-') {
                throw fail();
            }
            continue;
        }
        const int value = hexValue(text[i]);
        if (value < 0) {
            throw fail();
        }
        // digit counts hexadecimal digits without the dashes: an even one sets the high half of
        // byte digit / 2, the odd one after it adds the low half, so "4f" gives 0x40, then 0x4f.
        if (digit % 2 == 0) {
            bytes[digit / 2] = static_cast<char>(value << 4);
        } else {
            bytes[digit / 2] = static_cast<char>(bytes[digit / 2] | value);
        }
        ++digit;
    }
    return bytes;
}

} // namespace tavrix_pipeline
