#pragma once

#include <ios>
#include <locale>
#include <ostream>

namespace korvanta {
namespace json {

// Puts a caller's stream into the default number format (general notation,
// 6 significant digits, bools as 1 and 0, the classic locale) for the life of
// the guard and restores the caller's settings afterwards. The JSON text must
// not depend on how the caller left the stream: a fixed, boolalpha or
// digit-grouping stream would otherwise write other or invalid numbers.
class StreamFormatGuard
{
public:
    explicit StreamFormatGuard(std::ostream& out)
        : out_(out)
        , flags_(out.flags(std::ios_base::dec | std::ios_base::skipws))
        , precision_(out.precision(6))
        , width_(out.width(0))
    {
        if (!(out.getloc() == std::locale::classic())) {
            locale_ = out.imbue(std::locale::classic());
            restoreLocale_ = true;
        }
    }

    ~StreamFormatGuard()
    {
        out_.flags(flags_);
        out_.precision(precision_);
        out_.width(width_);
        if (restoreLocale_) {
            out_.imbue(locale_);
        }
    }

    StreamFormatGuard(const StreamFormatGuard&) = delete;
    StreamFormatGuard& operator=(const StreamFormatGuard&) = delete;

private:
    std::ostream& out_;
    std::ios_base::fmtflags flags_;
    std::streamsize precision_;
    std::streamsize width_;
    std::locale locale_;
    bool restoreLocale_ = false;
};

} // namespace json
} // namespace korvanta
