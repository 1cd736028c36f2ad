#pragma once

// Seams shared by the logging tests: a stream whose writer can be held up, a temporary folder and
// helpers to read files back.

#include <test_support/RecordingSink.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace logtest {

using korvanta::test_support::RecordingSink;

// A stream buffer that collects what is written and can hold up the next
// write until released, so a test can keep a sink's writer thread busy.
class GatedBuffer : public std::streambuf
{
public:
    void holdNextWrite()
    {
        std::lock_guard<std::mutex> guard(lock);
        holdPending = true;
    }

    void waitUntilHeld()
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [this] { return held; });
    }

    void release()
    {
        std::lock_guard<std::mutex> guard(lock);
        holdPending = false;
        held = false;
        changed.notify_all();
    }

    std::string text()
    {
        std::lock_guard<std::mutex> guard(lock);
        return written;
    }

protected:
    std::streamsize xsputn(const char* data, std::streamsize count) override
    {
        std::unique_lock<std::mutex> guard(lock);
        if (holdPending) {
            holdPending = false;
            held = true;
            changed.notify_all();
            changed.wait(guard, [this] { return !held; });
        }
        written.append(data, static_cast<std::size_t>(count));
        return count;
    }

    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            const char ch = traits_type::to_char_type(c);
            xsputn(&ch, 1);
        }
        return traits_type::not_eof(c);
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool holdPending = false;
    bool held = false;
    std::string written;
};

// A fresh folder under the system's temporary folder, removed with its
// content at the end of the test.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return folder; }
    std::string file(const std::string& name) const { return (folder / name).string(); }

private:
    std::filesystem::path folder;
};

// A fresh folder for rotating log files. Boost.Log keeps the collector of a
// rotating log for the life of the process and compares every new collector's
// folder with it, so these folders live until the test program ends.
std::filesystem::path keptFolder();

std::string readFile(const std::filesystem::path& path);
std::vector<std::string> splitLines(const std::string& text);
// Names of the regular files in a folder, sorted.
std::vector<std::string> listFiles(const std::filesystem::path& folder);

} // namespace logtest
