// Work that other threads (the scanner's capture thread) hand to the terminal's thread: they
// post and never wait; the command that owns the terminal runs the work between its waits.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace lorix::cli {

class TerminalWorkQueue {
public:
    // Any thread.
    void post(std::function<void()> work);
    // The terminal's thread: runs everything waiting, in order, after waiting up to timeout
    // for the first when nothing is. How many ran.
    int runPending(std::chrono::milliseconds timeout);
    // Drops what is waiting.
    void clear();

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> work_;
};

}  // namespace lorix::cli
