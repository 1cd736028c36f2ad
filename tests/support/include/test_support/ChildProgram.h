#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <cstdlib>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvanta {
namespace test_support {

/// Reads one line from `fd` (without its newline), waiting at most `timeout`
/// for it; what came so far when the time is up or the other end closed.
inline std::string readLine(int fd, std::chrono::milliseconds timeout)
{
    std::string line;
    const auto end = std::chrono::steady_clock::now() + timeout;
    char c = 0;
    while (std::chrono::steady_clock::now() < end) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        timeval wait{0, 50000};
        if (select(fd + 1, &set, nullptr, nullptr, &wait) > 0) {
            if (read(fd, &c, 1) != 1 || c == '\n') {
                break;
            }
            line += c;
        }
    }
    return line;
}

/// A program under test, started with `arguments` (and `environment`, a
/// "NAME=value" entry, when given), its standard output on a pipe. Killed
/// when it still runs as the test leaves it.
class ChildProgram
{
public:
    ChildProgram(const std::string& program, const std::vector<std::string>& arguments,
                 const char* environment = nullptr)
    {
        int out[2];
        if (pipe(out) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ < 0) {
            close(out[0]);
            close(out[1]);
            return;
        }
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            if (environment != nullptr) {
                putenv(const_cast<char*>(environment));
            }
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& argument : arguments) {
                argv.push_back(const_cast<char*>(argument.c_str()));
            }
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        output_ = out[0];
    }

    ~ChildProgram()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) {
            close(output_);
        }
    }

    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    /// Positive while it runs or has not been waited for; not when it could
    /// not be started.
    pid_t pid() const { return pid_; }

    /// One line of its standard output, waiting at most `timeout`.
    std::string readLine(std::chrono::milliseconds timeout) const
    {
        return test_support::readLine(output_, timeout);
    }

    /// Its exit code once it ended by itself within `timeout`; -1 when it
    /// ended by a signal or still ran (then it is killed as the test leaves
    /// it).
    int waitForEnd(std::chrono::milliseconds timeout)
    {
        if (pid_ <= 0) {
            return -1;
        }
        int status = 0;
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= end) {
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
};

} // namespace test_support
} // namespace korvanta
