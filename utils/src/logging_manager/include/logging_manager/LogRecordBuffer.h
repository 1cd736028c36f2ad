#pragma once

#include <charconv>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

// The text of one record under construction, kept by its thread and reused
// for the next record, so building a record costs no allocation once the
// buffer has grown to the thread's usual record size.
//
// Values are written exactly as a freshly made std::ostringstream would write
// them. While that stream would still be in its default state (flags,
// precision 6, width 0, no error, the classic global locale), strings,
// characters, integers and floating-point numbers are appended directly;
// anything else (manipulators, user types, a changed locale) goes through a
// real stream writing into the same text, and once that stream leaves its
// default state every later value of the record goes through it too. A
// record that used the stream gets a new one for the next record, so no state
// carries over.
//
// Thread rules: a buffer belongs to the thread that acquired it and is
// released by that thread.
class LogRecordBuffer
{
public:
    // The calling thread's spare buffer, or a new one when it has none (a
    // record built while another one is being built, as by a value whose
    // output logs).
    static LogRecordBuffer* acquire();
    // Keeps the buffer as the thread's spare, or frees it.
    static void release(LogRecordBuffer* buffer);

    LogRecordBuffer(const LogRecordBuffer&) = delete;
    LogRecordBuffer& operator=(const LogRecordBuffer&) = delete;
    ~LogRecordBuffer();

    // Empties the text and starts it with the logger name and ": ".
    void start(const std::string& loggerName);
    const std::string& text() const { return text_; }

    template <typename T>
    void insert(const T& value)
    {
        using D = std::decay_t<T>;
        if (!plain_) {
            insertFormatted(value);
        } else if constexpr (std::is_same_v<D, bool>) {
            text_.push_back(value ? '1' : '0');
        } else if constexpr (std::is_same_v<D, char> || std::is_same_v<D, signed char> ||
                             std::is_same_v<D, unsigned char>) {
            text_.push_back(static_cast<char>(value));
        } else if constexpr (std::is_same_v<D, short> || std::is_same_v<D, int> ||
                             std::is_same_v<D, long> || std::is_same_v<D, long long>) {
            appendSigned(value);
        } else if constexpr (std::is_same_v<D, unsigned short> || std::is_same_v<D, unsigned> ||
                             std::is_same_v<D, unsigned long> ||
                             std::is_same_v<D, unsigned long long>) {
            appendUnsigned(value);
        } else if constexpr (std::is_same_v<D, float> || std::is_same_v<D, double>) {
            // The stream writes a float as the double it widens to.
            appendDouble(static_cast<double>(value));
        } else if constexpr (std::is_array_v<T>) {
            if constexpr (std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>) {
                text_.append(value); // a string literal
            } else {
                insertFormatted(value);
            }
        } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
            if (value != nullptr) {
                text_.append(value);
            } else {
                insertFormatted(value); // the stream marks itself bad
            }
        } else if constexpr (std::is_same_v<D, std::string> ||
                             std::is_same_v<D, std::string_view>) {
            text_.append(value);
        } else {
            insertFormatted(value);
        }
    }

    void manipulate(std::ostream& (*manipulator)(std::ostream&))
    {
        manipulator(stream());
        checkStream();
    }
    void manipulate(std::ios_base& (*manipulator)(std::ios_base&))
    {
        manipulator(stream());
        checkStream();
    }

private:
    class Formatter;

    LogRecordBuffer();

    template <typename T>
    void insertFormatted(const T& value)
    {
        stream() << value;
        checkStream();
    }

    // The stream over the text, made when the record first needs it.
    std::ostream& stream();
    // Whether values may still be appended directly.
    void checkStream();
    // Integers inline: the digits go straight from the caller's code into
    // the text.
    void appendSigned(long long value)
    {
        char digits[24];
        text_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    }
    void appendUnsigned(unsigned long long value)
    {
        char digits[24];
        text_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    }
    void appendDouble(double value);

    std::string text_;
    // The stream would write values as the direct appends do.
    bool plain_ = true;
    // The global locale is the classic one: numbers need no locale.
    bool classicLocale_ = true;
    std::unique_ptr<Formatter> formatter_;
};
