// The threads that extract one image together: a small pool that each stage splits into bands of
// rows, for the paths where an operator waits for one image (the window, the scanners). The pool
// starts its threads once and keeps them; each band reads the rows around it that it needs and
// writes only its own rows, so the result is the same with any number of threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <type_traits>
#include <vector>

namespace lorix {

// Bands are at least this many rows high by default: thinner ones spend more on the rows around
// them than on their own.
inline constexpr int kMinBandRows = 16;

class ExtractionThreads {
public:
    // threads counts the caller: 1 (or less) runs every band on the caller, no thread started.
    // Tests ask for thinner bands (down to 1 row) to try every band edge.
    explicit ExtractionThreads(int threads, int minBandRows = kMinBandRows);
    ~ExtractionThreads();
    ExtractionThreads(const ExtractionThreads&) = delete;
    ExtractionThreads& operator=(const ExtractionThreads&) = delete;

    int threads() const { return static_cast<int>(workers_.size()) + 1; }
    int minBandRows() const { return minBandRows_; }

    // Calls task(context, band) for band 0 .. bands - 1 on the pool's threads and the caller and
    // returns when all are done. A second caller while the pool is busy runs its bands alone.
    void run(int bands, void (*task)(void*, int), void* context);

    // Wakes the sleeping threads so that they wait for the next run awake: an extraction calls it
    // before the serial work that precedes its first run, which then starts without a wake-up.
    void wake();

    // How many runs went to the pool's threads so far (for benchmarks).
    uint64_t runCount() const { return runCount_.load(std::memory_order_relaxed); }

private:
    void serve();
    bool waitForRun(uint32_t seen);
    void takeBands(uint32_t generation);

    int minBandRows_;
    std::vector<std::thread> workers_;
    std::atomic<bool> busy_{false};  // one run at a time
    std::atomic<uint64_t> runCount_{0};
    // The current run: task, context and band count are set before claim_ names its generation.
    std::atomic<void (*)(void*, int)> task_{nullptr};
    std::atomic<void*> context_{nullptr};
    std::atomic<int> bands_{0};
    // Generation in the high 32 bits, the next band to take in the low ones: a band is taken by
    // one compare-and-swap that also proves the run has not changed since its task was read.
    alignas(64) std::atomic<uint64_t> claim_{0};
    // Bands of the current run not finished yet; the caller sleeps on it once spinning is over.
    alignas(64) std::atomic<uint32_t> unfinished_{0};
    std::atomic<bool> callerAsleep_{false};
    // Bumped at every run and at the end: the word the idle workers sleep on.
    alignas(64) std::atomic<uint32_t> wake_{0};
    std::atomic<int> asleep_{0};
    std::atomic<bool> stopping_{false};
};

// The cores this process may run on (its affinity mask), at least 1.
int availableCores();

// The number of bands an image of the given height is split into on threads (nullptr: one).
int rowBandCount(const ExtractionThreads* threads, int height);

// The first row of band `band` when count rows are split into `bands` bands.
inline int bandStart(int count, int bands, int band) { return static_cast<int>(int64_t{count} * band / bands); }

// Calls rows(band, first, end) for `bands` consecutive bands that cover 0 .. count - 1 (bands at
// most count), on threads when given, and returns when all are done.
template <class Rows>
void forEachNumberedBand(ExtractionThreads* threads, int bands, int count, Rows&& rows) {
    if (bands <= 1 || !threads) {
        if (count > 0) rows(0, 0, count);
        return;
    }
    struct Split {
        std::remove_reference_t<Rows>* rows;
        int count, bands;
    } split{&rows, count, bands};
    threads->run(
        bands,
        [](void* context, int band) {
            const Split& s = *static_cast<Split*>(context);
            (*s.rows)(band, bandStart(s.count, s.bands, band), bandStart(s.count, s.bands, band + 1));
        },
        &split);
}

// The same with rows(first, end).
template <class Rows>
void forEachBand(ExtractionThreads* threads, int bands, int count, Rows&& rows) {
    forEachNumberedBand(threads, bands, count, [&](int, int first, int end) { rows(first, end); });
}

// The most bands runBandSteps takes.
inline constexpr int kMaxStepBands = 256;

// Calls step(context, band, s) for s = 0, 1, .. steps - 1 of every band in one run of the pool:
// step s of a band begins only once the bands within `reach` of it (band - reach .. band + reach)
// have done their steps up to s - 1. So bands within reach of each other only ever run the same
// step at once: a step may read what those bands wrote in the steps before, and write what they
// read in the steps before. A band whose step returns false is finished; the bands around it then
// read what its last step left. Any thread takes any band that is ready, so the run finishes on
// however many threads take part (one included). More than kMaxStepBands bands run on the caller.
void runBandSteps(ExtractionThreads* threads, int bands, int steps, int reach, bool (*step)(void*, int band, int s),
                  void* context);

// The same with step(band, s).
template <class Step>
void forEachBandStep(ExtractionThreads* threads, int bands, int steps, int reach, Step&& step) {
    runBandSteps(
        threads, bands, steps, reach,
        [](void* context, int band, int s) { return (*static_cast<std::remove_reference_t<Step>*>(context))(band, s); },
        &step);
}

// How many bands on either side the rows within `halo` rows of a band can reach, when count rows
// are split into `bands` bands (bandStart).
inline int bandReach(int count, int bands, int halo) {
    const int thinnest = bands > 0 ? count / bands : 0;
    if (thinnest <= 0 || halo <= 0) return halo > 0 ? bands : 0;
    return (halo + thinnest - 1) / thinnest;
}

// Calls rows(firstRow, endRow) for consecutive bands that cover rows 0 .. height - 1 (one per
// thread, at most), on threads when given, and returns when all are done.
template <class Rows>
void forEachRowBand(ExtractionThreads* threads, int height, Rows&& rows) {
    forEachBand(threads, rowBandCount(threads, height), height, rows);
}

}  // namespace lorix
