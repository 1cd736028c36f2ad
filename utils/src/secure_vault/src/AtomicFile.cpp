#include "AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace korvanta {
namespace vault {

namespace {

// Takes errno before the message is built: building it may change errno.
[[noreturn]] void fail(int error, const std::string& what)
{
    throw std::system_error(error, std::generic_category(), what);
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The temporary file until it has been renamed: closed and removed when the
// replacement fails half-way.
class TemporaryFile
{
public:
    explicit TemporaryFile(const std::string& path)
    {
        std::string pattern = path + ".tmp.XXXXXX";
        name.assign(pattern.begin(), pattern.end());
        name.push_back('\0');
        descriptor = mkostemp(name.data(), O_CLOEXEC);
        if (descriptor < 0) {
            const int error = errno;
            fail(error, "cannot create a temporary file next to " + path);
        }
    }

    ~TemporaryFile()
    {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        if (!renamed) {
            ::unlink(name.data());
        }
    }

    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void write(const std::string& content, const std::string& path)
    {
        // mkostemp already creates 0600; a umask cannot widen it, but say it.
        if (::fchmod(descriptor, S_IRUSR | S_IWUSR) != 0) {
            const int error = errno;
            fail(error, "cannot set the mode of the new " + path);
        }
        std::size_t written = 0;
        while (written < content.size()) {
            const ssize_t n =
                ::write(descriptor, content.data() + written, content.size() - written);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                const int error = errno;
                fail(error, "cannot write the new " + path);
            }
            written += static_cast<std::size_t>(n);
        }
        if (::fsync(descriptor) != 0) {
            const int error = errno;
            fail(error, "cannot sync the new " + path);
        }
        const int closing = descriptor;
        descriptor = -1;
        if (::close(closing) != 0) {
            const int error = errno;
            fail(error, "cannot close the new " + path);
        }
    }

    void renameTo(const std::string& path)
    {
        if (std::rename(name.data(), path.c_str()) != 0) {
            const int error = errno;
            fail(error, "cannot replace " + path);
        }
        renamed = true;
    }

private:
    std::vector<char> name;
    int descriptor = -1;
    bool renamed = false;
};

} // namespace

void replaceFile(const std::string& path, const std::string& content)
{
    TemporaryFile temporary(path);
    temporary.write(content, path);
    temporary.renameTo(path);
    // Makes the rename itself survive a power loss; the file is in place
    // already, so a folder that cannot be synced is not a failure.
    const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

} // namespace vault
} // namespace korvanta
