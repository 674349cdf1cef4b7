// Threads kept for the life of an identification area, woken for each parallel search instead of
// being started and joined every time.
#pragma once

#include <sched.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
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

    int threads() const { return static_cast<int>(helpers_.size()); }

    // Runs job(0) on the caller and job(1) .. job(helpers) on the pool's threads (helpers at most
    // threads()), and returns once every one of them has returned.
    void run(int helpers, const Job& job);

private:
    // Woken all at once, threads free to run anywhere are often put two to a processor by the
    // system and one waits there for milliseconds while other processors idle: each helper is
    // woken held to a processor of its own and freed as soon as it runs. Each sleeps on a word of
    // its own, so a run wakes only the helpers it needs and none waits for a shared lock.
    struct alignas(64) Helper {
        std::atomic<uint32_t> turn{0};  // the caller's count of runs that include this thread
        std::thread thread;
        bool held = false;  // held to one processor until it wakes
    };

    void serve(Helper& helper, int worker);
    // Holds each of the run's helpers to a processor of its own other than the caller's, when
    // the process may use enough of them.
    void placeForWaking(int helpers);

    std::vector<std::unique_ptr<Helper>> helpers_;
    cpu_set_t allowed_;                        // the processors the process may run on
    std::vector<int> processors_;              // the same, listed
    const Job* job_ = nullptr;                 // written before a turn is handed out, read after it is seen
    bool stopping_ = false;                    // the same
    alignas(64) std::atomic<int> running_{0};  // helpers of the current run that have not returned yet
};

}  // namespace lorix
