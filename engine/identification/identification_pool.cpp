#include "engine/identification/identification_pool.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>

namespace lorix {

namespace {

bool holdTo(pthread_t thread, const cpu_set_t& set) { return pthread_setaffinity_np(thread, sizeof set, &set) == 0; }

}  // namespace

IdentificationPool::IdentificationPool(int threads) {
    CPU_ZERO(&allowed_);
    if (sched_getaffinity(0, sizeof allowed_, &allowed_) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &allowed_)) processors_.push_back(cpu);
    helpers_.reserve(static_cast<size_t>(std::max(threads, 0)));
    for (int i = 0; i < threads; ++i) {
        helpers_.push_back(std::make_unique<Helper>());
        Helper& helper = *helpers_.back();
        helper.thread = std::thread(&IdentificationPool::serve, this, std::ref(helper), i + 1);
    }
}

IdentificationPool::~IdentificationPool() {
    stopping_ = true;
    for (auto& helper : helpers_) {
        helper->turn.fetch_add(1, std::memory_order_release);
        helper->turn.notify_one();
    }
    for (auto& helper : helpers_) helper->thread.join();
}

void IdentificationPool::run(int helpers, const Job& job) {
    helpers = std::clamp(helpers, 0, threads());
    placeForWaking(helpers);
    job_ = &job;
    running_.store(helpers, std::memory_order_relaxed);
    for (int i = 0; i < helpers; ++i) {
        Helper& helper = *helpers_[static_cast<size_t>(i)];
        helper.turn.fetch_add(1, std::memory_order_release);
        helper.turn.notify_one();
    }
    job(0);
    for (int left = running_.load(std::memory_order_acquire); left != 0;
         left = running_.load(std::memory_order_acquire))
        running_.wait(left, std::memory_order_acquire);
    job_ = nullptr;
}

void IdentificationPool::placeForWaking(int helpers) {
    const bool roomForEach = static_cast<int>(processors_.size()) > helpers;
    const int caller = sched_getcpu();
    size_t next = 0;
    for (int i = 0; i < helpers; ++i) {
        Helper& helper = *helpers_[static_cast<size_t>(i)];
        helper.held = false;
        if (!roomForEach) continue;
        if (processors_[next] == caller) ++next;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(processors_[next++], &one);
        helper.held = holdTo(helper.thread.native_handle(), one);
    }
}

// A thread takes part in every run that hands it a turn; a run waits for all of them, so a
// thread never holds more than one turn.
void IdentificationPool::serve(Helper& helper, int worker) {
    uint32_t seen = 0;
    for (;;) {
        helper.turn.wait(seen, std::memory_order_acquire);
        seen = helper.turn.load(std::memory_order_acquire);
        if (stopping_) return;
        // Free to move again: a thread stopped by another program mid-search can then be taken
        // over by a processor that has run out of work.
        if (helper.held) holdTo(pthread_self(), allowed_);
        (*job_)(worker);
        if (running_.fetch_sub(1, std::memory_order_acq_rel) == 1) running_.notify_one();
    }
}

}  // namespace lorix
