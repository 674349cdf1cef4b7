#include "lorix/parts/extraction_threads.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <vector>

namespace lorix {

namespace {

// The runs of one image follow each other within microseconds, the serial stages between them
// take up to about a hundred: an idle thread spins this long before it sleeps, since waking a
// sleeping thread costs tens of microseconds on a virtual machine, as much as a band. Longer
// spins (2 ms was tried) slow a loaded machine down: the spinning threads take the cores that
// the serial stages and the other processes need.
constexpr auto kSpin = std::chrono::microseconds(300);

void futexWait(std::atomic<uint32_t>& word, uint32_t expected) {
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futexWakeAll(std::atomic<uint32_t>& word) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Spins until ready() holds (true) or kSpin has passed (false), yielding the core now and then
// to whatever else waits for it (on a loaded machine that may be the thread with the last band).
template <class Ready>
bool spinUntil(Ready&& ready) {
    const auto end = std::chrono::steady_clock::now() + kSpin;
    do {
        for (int i = 0; i < 256; ++i) {
            if (ready()) return true;
            pause();
        }
        sched_yield();
    } while (std::chrono::steady_clock::now() < end);
    return ready();
}

// The band part of a claim while a run's task is being written.
constexpr uint32_t kClosed = UINT32_MAX;

uint32_t generationOf(uint64_t claim) { return static_cast<uint32_t>(claim >> 32); }

}  // namespace

ExtractionThreads::ExtractionThreads(int threads, int minBandRows) : minBandRows_(std::max(minBandRows, 1)) {
    const int extra = std::clamp(threads, 1, 256) - 1;
    workers_.reserve(static_cast<size_t>(extra));
    for (int i = 0; i < extra; ++i) workers_.emplace_back([this] { serve(); });
}

ExtractionThreads::~ExtractionThreads() {
    stopping_.store(true);
    wake_.fetch_add(1);
    futexWakeAll(wake_);
    for (std::thread& t : workers_) t.join();
}

// Runs bands of run `generation` until none is left or another run has begun.
void ExtractionThreads::takeBands(uint32_t generation) {
    uint64_t claim = claim_.load(std::memory_order_acquire);
    while (generationOf(claim) == generation && static_cast<uint32_t>(claim) == kClosed) {
        pause();
        claim = claim_.load(std::memory_order_acquire);
    }
    // Read after the run was opened: its own task, or a later run's, which the claim then refuses.
    void (*task)(void*, int) = task_.load(std::memory_order_acquire);
    void* context = context_.load(std::memory_order_acquire);
    const auto bands = static_cast<uint32_t>(bands_.load(std::memory_order_acquire));
    for (;;) {
        if (generationOf(claim) != generation || static_cast<uint32_t>(claim) >= bands) return;
        if (!claim_.compare_exchange_weak(claim, claim + 1, std::memory_order_acq_rel)) continue;
        task(context, static_cast<int>(static_cast<uint32_t>(claim)));
        if (unfinished_.fetch_sub(1) == 1 && callerAsleep_.load()) futexWakeAll(unfinished_);
        claim = claim_.load(std::memory_order_acquire);
    }
}

// Waits until a run other than `seen` has begun (true) or the pool stops (false).
bool ExtractionThreads::waitForRun(uint32_t seen) {
    auto begun = [&] { return generationOf(claim_.load(std::memory_order_acquire)) != seen || stopping_.load(); };
    while (!spinUntil(begun)) {
        const uint32_t word = wake_.load();
        asleep_.fetch_add(1);
        if (!begun()) futexWait(wake_, word);
        asleep_.fetch_sub(1);
    }
    return !stopping_.load();
}

void ExtractionThreads::serve() {
    uint32_t seen = 0;
    while (waitForRun(seen)) {
        seen = generationOf(claim_.load(std::memory_order_acquire));
        takeBands(seen);
    }
}

void ExtractionThreads::wake() {
    wake_.fetch_add(1);
    if (asleep_.load() > 0) futexWakeAll(wake_);
}

void ExtractionThreads::run(int bands, void (*task)(void*, int), void* context) {
    if (bands <= 0) return;
    if (workers_.empty() || bands == 1 || busy_.exchange(true, std::memory_order_acquire)) {
        for (int band = 0; band < bands; ++band) task(context, band);
        return;
    }
    runCount_.fetch_add(1, std::memory_order_relaxed);
    // The new generation is closed while its task is written: a thread still on the last run
    // that reads the new task can no longer take a band with it.
    const uint32_t generation = generationOf(claim_.load(std::memory_order_relaxed)) + 1;
    claim_.store(uint64_t{generation} << 32 | kClosed);
    task_.store(task);
    context_.store(context);
    bands_.store(bands);
    unfinished_.store(static_cast<uint32_t>(bands));
    claim_.store(uint64_t{generation} << 32);
    wake();
    takeBands(generation);
    auto done = [&] { return unfinished_.load(std::memory_order_acquire) == 0; };
    if (!spinUntil(done)) {
        callerAsleep_.store(true);
        for (uint32_t left; (left = unfinished_.load()) != 0;) futexWait(unfinished_, left);
        callerAsleep_.store(false);
    }
    busy_.store(false, std::memory_order_release);
}

namespace {

// The progress of one band in runBandSteps, on its own cache line: the steps done (kFinished once
// none is left) and whether a thread is on it.
struct alignas(64) BandProgress {
    std::atomic<int> done{0};
    std::atomic<bool> taken{false};
};

constexpr int kFinished = INT_MAX;

struct BandSteps {
    BandProgress* progress;
    int bands, steps, reach, workers;
    bool (*step)(void*, int, int);
    void* context;

    bool ready(int band, int next) const {
        const int last = std::min(band + reach, bands - 1);
        for (int other = std::max(band - reach, 0); other <= last; ++other)
            if (other != band && progress[other].done.load(std::memory_order_acquire) < next) return false;
        return true;
    }

    // Does the next step of band if it is ready and free: true if a step was done.
    bool tryStep(int band) const {
        BandProgress& p = progress[band];
        int next = p.done.load(std::memory_order_acquire);
        if (next == kFinished || !ready(band, next) || p.taken.exchange(true, std::memory_order_acquire)) return false;
        next = p.done.load(std::memory_order_acquire);  // another thread may have done it meanwhile
        const bool go = next != kFinished && ready(band, next);
        if (go) {
            const bool more = step(context, band, next) && next + 1 < steps;
            p.done.store(more ? next + 1 : kFinished, std::memory_order_release);
        }
        p.taken.store(false, std::memory_order_release);
        return go;
    }

    bool finished(int band) const { return progress[band].done.load(std::memory_order_acquire) == kFinished; }

    // One thread's share: the bands from `first` on, round and round, until every band is finished.
    void serve(int first) const {
        for (int idle = 0;;) {
            bool all = true, stepped = false;
            for (int i = 0; i < bands; ++i) {
                const int band = (first + i) % bands;
                if (finished(band)) continue;
                stepped |= tryStep(band);
                all &= finished(band);
            }
            if (all) return;
            if (stepped) {
                idle = 0;
            } else if (++idle % 1024 == 0) {
                sched_yield();  // the band waited for may be on a thread without a core
            } else {
                pause();
            }
        }
    }
};

}  // namespace

void runBandSteps(ExtractionThreads* threads, int bands, int steps, int reach, bool (*step)(void*, int, int),
                  void* context) {
    if (bands <= 0 || steps <= 0) return;
    if (bands > kMaxStepBands) {  // step by step over all bands: every step's neighbours are done
        std::vector<char> going(static_cast<size_t>(bands), 1);
        for (int s = 0; s < steps; ++s)
            for (int band = 0; band < bands; ++band)
                if (going[band]) going[band] = static_cast<char>(step(context, band, s));
        return;
    }
    BandProgress progress[kMaxStepBands];
    const int workers = threads ? std::min(bands, threads->threads()) : 1;
    const BandSteps run{progress, bands, steps, std::clamp(reach, 1, bands), workers, step, context};
    if (workers == 1) {
        run.serve(0);
        return;
    }
    threads->run(
        workers,
        [](void* c, int worker) {
            const BandSteps& r = *static_cast<const BandSteps*>(c);
            r.serve(static_cast<int>(int64_t{worker} * r.bands / r.workers));
        },
        const_cast<BandSteps*>(&run));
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
