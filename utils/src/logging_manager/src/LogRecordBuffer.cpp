#include "logging_manager/LogRecordBuffer.h"

#include <charconv>
#include <locale>
#include <streambuf>

namespace {

// A buffer that grew past this (a huge record) is freed rather than kept,
// so a thread does not hold on to the memory of its largest record.
constexpr std::size_t KEPT_CAPACITY = 16 * 1024;

// Appends everything written to it to a string, unbuffered, so that direct
// appends and stream output interleave in order.
class AppendBuf : public std::streambuf
{
public:
    explicit AppendBuf(std::string& target) : target_(target) {}

protected:
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            target_.push_back(traits_type::to_char_type(c));
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        target_.append(s, static_cast<std::size_t>(n));
        return n;
    }

private:
    std::string& target_;
};

// The thread's spare buffer. One thread-local object, as each thread-local
// access from a shared library is a call; plain data, so that it stays
// readable while the thread's other thread-local objects are destroyed (a
// destructor that logs). The releaser frees the spare when the thread ends,
// after which buffers are no longer kept.
struct ThreadSpare
{
    LogRecordBuffer* spare;
    bool ending;
    bool releaserArmed;
};
thread_local ThreadSpare threadSpare{nullptr, false, false};

struct SpareReleaser
{
    ~SpareReleaser()
    {
        ThreadSpare& thread = threadSpare;
        thread.ending = true;
        LogRecordBuffer* last = thread.spare;
        thread.spare = nullptr;
        delete last;
    }
    void arm() {}
};
thread_local SpareReleaser releaser;

} // namespace

class LogRecordBuffer::Formatter
{
public:
    explicit Formatter(std::string& text) : buf(text), out(&buf) {}

    AppendBuf buf;
    std::ostream out;
};

LogRecordBuffer::LogRecordBuffer() = default;
LogRecordBuffer::~LogRecordBuffer() = default;

LogRecordBuffer* LogRecordBuffer::acquire()
{
    ThreadSpare& thread = threadSpare;
    LogRecordBuffer* buffer = thread.spare;
    if (buffer != nullptr) {
        thread.spare = nullptr;
        return buffer;
    }
    return new LogRecordBuffer();
}

void LogRecordBuffer::release(LogRecordBuffer* buffer)
{
    ThreadSpare& thread = threadSpare;
    if (thread.spare == nullptr && !thread.ending && buffer->text_.capacity() <= KEPT_CAPACITY) {
        if (!thread.releaserArmed) {
            // Makes sure the spare is freed when the thread ends.
            releaser.arm();
            thread.releaserArmed = true;
        }
        thread.spare = buffer;
        return;
    }
    delete buffer;
}

void LogRecordBuffer::start(const std::string& loggerName)
{
    // A stream used by an earlier record may carry its state: the record gets
    // a fresh one, as it would get a fresh std::ostringstream.
    formatter_.reset();
    // A fresh stream takes the global locale; only the classic one formats
    // numbers exactly as the direct appends do.
    static const std::locale& classic = std::locale::classic();
    classicLocale_ = std::locale() == classic;
    plain_ = classicLocale_;
    text_.clear();
    text_.append(loggerName);
    text_.push_back(':');
    text_.push_back(' ');
}

std::ostream& LogRecordBuffer::stream()
{
    if (!formatter_) {
        formatter_ = std::make_unique<Formatter>(text_);
    }
    return formatter_->out;
}

void LogRecordBuffer::checkStream()
{
    const std::ostream& out = formatter_->out;
    plain_ = classicLocale_ && out.rdstate() == std::ios_base::goodbit &&
             out.flags() == (std::ios_base::skipws | std::ios_base::dec) && out.precision() == 6 &&
             out.width() == 0;
}

void LogRecordBuffer::appendDouble(double value)
{
    // The stream's default format: "%.6g" in the classic locale.
    char digits[32];
    const auto end =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 6).ptr;
    text_.append(digits, end);
}
