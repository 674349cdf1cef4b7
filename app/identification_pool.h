// Threads kept for the life of an identification area, woken for each parallel search instead of
// being started and joined every time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lorix {

class IdentificationPool {
public:
    using Job = std::function<void(int worker)>;

    // Starts `threads` threads that wait for work.
    explicit IdentificationPool(int threads);
    // Wakes the threads to end and joins them.
    ~IdentificationPool();
    IdentificationPool(const IdentificationPool&) = delete;
    IdentificationPool& operator=(const IdentificationPool&) = delete;

    int threads() const { return static_cast<int>(threads_.size()); }

    // Runs job(0) on the caller and job(1) .. job(helpers) on the pool's threads (helpers at most
    // threads()), and returns once every one of them has returned.
    void run(int helpers, const Job& job);

private:
    void serve(int worker);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    uint64_t generation_ = 0;  // one more for every run
    const Job* job_ = nullptr;
    int helpers_ = 0;
    int running_ = 0;  // helpers of the current run that have not returned yet
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace lorix
