#include "LogFile.h"

#include <ext/stdio_filebuf.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <system_error>

namespace {

// An output stream over a file descriptor that it owns: the standard file
// streams cannot open with O_NOFOLLOW or choose the mode of a new file.
class DescriptorStream : public std::ostream
{
public:
    explicit DescriptorStream(int fd) : std::ostream(nullptr), buffer_(fd, std::ios_base::out)
    {
        rdbuf(&buffer_);
    }

private:
    __gnu_cxx::stdio_filebuf<char> buffer_;
};

} // namespace

std::unique_ptr<std::ostream> openLogFile(const std::string& path)
{
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int error = errno;
        const char* what =
            error == ELOOP ? "Log file is a symbolic link; not opened" : "Cannot open log file";
        throw std::filesystem::filesystem_error(what, std::filesystem::path(path),
                                                std::error_code(error, std::generic_category()));
    }
    return std::make_unique<DescriptorStream>(fd);
}
