// The progress of a long evaluation step as a bar on stderr, drawn only when stderr is a
// terminal (and only by the root of a distributed run), so that logs and pipes stay clean.
#pragma once

#include <atomic>
#include <mutex>

namespace lorix {

class ProgressBar {
public:
    ProgressBar(const char* what, int total, bool root = true);
    // One item done; any thread.
    void step();

private:
    const char* what_;
    int total_;
    bool shown_;
    std::atomic<int> done_{0};
    std::mutex mutex_;
};

}  // namespace lorix
