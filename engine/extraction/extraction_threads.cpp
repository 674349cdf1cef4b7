#include "engine/extraction/extraction_threads.h"

#include <sched.h>

#include <algorithm>
#include <chrono>

namespace lorix {

ExtractionThreads::ExtractionThreads(int threads, int minBandRows) : minBandRows_(std::max(minBandRows, 1)) {
    const int extra = std::clamp(threads, 1, 256) - 1;
    workers_.reserve(static_cast<size_t>(extra));
    for (int i = 0; i < extra; ++i) workers_.emplace_back([this] { serve(); });
}

ExtractionThreads::~ExtractionThreads() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
}

namespace {

// A run's bands follow each other within microseconds: a thread stays awake this long before it
// sleeps, since waking a sleeping thread costs about as much as a thin band.
constexpr auto kSpin = std::chrono::microseconds(50);

// Spins until ready() holds or kSpin has passed, yielding the core now and then to whatever else
// waits for it (on a loaded machine that may be the thread with the last band).
template <class Ready>
void spinUntil(Ready&& ready) {
    const auto end = std::chrono::steady_clock::now() + kSpin;
    do {
        for (int i = 0; i < 64; ++i) {
            if (ready()) return;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        std::this_thread::yield();
    } while (std::chrono::steady_clock::now() < end);
}

}  // namespace

// With the lock held on entry and exit: runs bands of the current run until none is left.
void ExtractionThreads::takeBands(std::unique_lock<std::mutex>& lock) {
    while (nextBand_ < bands_) {
        const int band = nextBand_++;
        void (*task)(void*, int) = task_;
        void* context = context_;
        lock.unlock();
        task(context, band);
        lock.lock();
        if (unfinished_.fetch_sub(1) == 1) done_.notify_all();
    }
}

void ExtractionThreads::serve() {
    std::unique_lock lock(mutex_);
    uint64_t seen = 0;
    for (;;) {
        lock.unlock();
        spinUntil([&] { return generation_.load(std::memory_order_acquire) != seen; });
        lock.lock();
        wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
        takeBands(lock);
    }
}

void ExtractionThreads::run(int bands, void (*task)(void*, int), void* context) {
    if (bands <= 0) return;
    if (workers_.empty() || bands == 1 || busy_.exchange(true, std::memory_order_acquire)) {
        for (int band = 0; band < bands; ++band) task(context, band);
        return;
    }
    std::unique_lock lock(mutex_);
    task_ = task;
    context_ = context;
    bands_ = bands;
    nextBand_ = 0;
    unfinished_ = bands;
    ++generation_;
    lock.unlock();
    wake_.notify_all();
    lock.lock();
    takeBands(lock);
    lock.unlock();
    spinUntil([&] { return unfinished_.load(std::memory_order_acquire) == 0; });
    lock.lock();
    done_.wait(lock, [&] { return unfinished_ == 0; });
    busy_.store(false, std::memory_order_release);
}

int availableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
    return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
}

int rowBandCount(const ExtractionThreads* threads, int height) {
    if (!threads || height <= 0) return 1;
    return std::clamp(height / threads->minBandRows(), 1, threads->threads());
}

}  // namespace lorix
