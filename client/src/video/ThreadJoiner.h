#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace korvanta::video {

// Joins threads that their owners could not wait for: a capture thread may be
// inside an open or a read for seconds, and joining it on the GUI thread would
// freeze every screen. The process-wide joiner joins them one after the other
// on a thread of its own, and what it still holds when the process exits.
class ThreadJoiner
{
public:
    static ThreadJoiner& instance();

    ThreadJoiner();
    // Joins every thread handed over, in order.
    ~ThreadJoiner();

    ThreadJoiner(const ThreadJoiner&) = delete;
    ThreadJoiner& operator=(const ThreadJoiner&) = delete;

    // Takes over a joinable thread. Any thread.
    void adopt(std::thread thread);
    // Waits at most timeout until every thread handed over so far has been
    // joined; whether they all have.
    bool waitUntilJoined(std::chrono::milliseconds timeout);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable pending_;
    std::condition_variable joined_;
    std::deque<std::thread> threads_;
    // Handed over and not yet joined, including the one being joined.
    int outstanding_ = 0;
    bool quitting_ = false;
    std::thread worker_;
};

} // namespace korvanta::video
