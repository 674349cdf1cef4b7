#include "app/identification_pool.h"

#include <algorithm>

namespace lorix {

IdentificationPool::IdentificationPool(int threads) {
    threads_.reserve(static_cast<size_t>(std::max(threads, 0)));
    for (int i = 0; i < threads; ++i) threads_.emplace_back(&IdentificationPool::serve, this, i + 1);
}

IdentificationPool::~IdentificationPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void IdentificationPool::run(int helpers, const Job& job) {
    helpers = std::clamp(helpers, 0, threads());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = &job;
        helpers_ = helpers;
        running_ = helpers;
        ++generation_;
    }
    if (helpers > 0) wake_.notify_all();
    job(0);
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return running_ == 0; });
    job_ = nullptr;
}

// A thread takes part in every run that counts it among the helpers; a run waits for all of them,
// so none can miss its turn.
void IdentificationPool::serve(int worker) {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
        if (worker > helpers_) continue;
        const Job* job = job_;
        lock.unlock();
        (*job)(worker);
        lock.lock();
        if (--running_ == 0) finished_.notify_one();
    }
}

}  // namespace lorix
