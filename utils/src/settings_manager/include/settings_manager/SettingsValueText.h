#pragma once

#include <cstddef>
#include <cstdint>
#include <ios>
#include <limits>
#include <sstream>
#include <string>

namespace korvanta {
namespace settings_detail {

// Text form of settings values. Numbers are written with enough significant
// digits to read back bit for bit (9 for float, 17 for double); reading
// tolerates surrounding white space and nothing else. Both directions use the
// process's global locale, like every other stream of the program.
template <typename T>
struct ValueText
{
    static bool parse(const std::string& text, T& value)
    {
        std::istringstream stream(text);
        T parsed{};
        stream >> parsed;
        if (stream.fail()) {
            return false;
        }
        stream >> std::ws;
        if (!stream.eof()) {
            return false;
        }
        value = parsed;
        return true;
    }

    static bool format(const T& value, std::string& text)
    {
        std::ostringstream stream;
        if (!std::numeric_limits<T>::is_integer) {
            stream.precision(std::numeric_limits<T>::max_digits10);
        }
        stream << value;
        if (stream.fail()) {
            return false;
        }
        text = stream.str();
        return true;
    }
};

// Booleans are written as words and read either as the numbers 0 and 1 or as
// the words "true" and "false".
template <>
struct ValueText<bool>
{
    static bool parse(const std::string& text, bool& value)
    {
        for (const bool words : {false, true}) {
            std::istringstream stream(text);
            if (words) {
                stream >> std::boolalpha;
            }
            bool parsed = false;
            stream >> parsed;
            if (stream.fail()) {
                continue;
            }
            stream >> std::ws;
            if (stream.eof()) {
                value = parsed;
                return true;
            }
        }
        return false;
    }

    static bool format(const bool& value, std::string& text)
    {
        text = value ? "true" : "false";
        return true;
    }
};

// Strings are stored as they are.
template <>
struct ValueText<std::string>
{
    static bool parse(const std::string& text, std::string& value)
    {
        value = text;
        return true;
    }

    static bool format(const std::string& value, std::string& text)
    {
        text = value;
        return true;
    }
};

// Whether index designates one of count children; negative indices never do.
inline bool indexWithin(int index, std::size_t count)
{
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(index)) < count;
}

} // namespace settings_detail
} // namespace korvanta
