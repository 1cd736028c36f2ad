#pragma once

#include <QProcess>

#include <csignal>

#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

// A program a test starts (a simulated server, a client, a camera, a helper)
// that ends with the test's process however that ends. A test that dies
// abruptly (an X error, a sanitizer's abort) never stops its programs itself:
// left running, they would hold their ports against the next test, burn
// processor time and keep CTest waiting on the output pipe they share. The
// programs themselves are left alone: an operator may start the client from
// a launcher that exits, and the simulated server from a shell.
//
// The kernel sends the parent-death signal when the thread that forked the
// child ends, not the process: QProcess forks from the thread that calls
// start(), and the tests start their programs from their main thread, which
// lives as long as the test does.
class ChildProcess : public QProcess
{
public:
    using QProcess::QProcess;

protected:
    // Runs in the child between fork and exec: only async-signal-safe calls.
    void setupChildProcess() override
    {
        // SIGKILL rather than SIGTERM: nobody reads what a child of a dead
        // test would still say (a leak check at exit takes tens of seconds),
        // a stopped child (a frozen camera) acts on nothing else, and none
        // can catch it and stay.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The test may have died between fork and prctl: then nothing
        // would come, and the child has been handed to another parent.
        if (::getppid() != parent_) {
            ::_exit(127);
        }
    }

private:
    const pid_t parent_ = ::getpid();
};
