// The threads that extract one image together: a small pool that each stage splits into bands of
// rows, for the paths where an operator waits for one image (the window, the scanners). The pool
// starts its threads once and keeps them; each band reads the rows around it that it needs and
// writes only its own rows, so the result is the same with any number of threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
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

private:
    void serve();
    void takeBands(std::unique_lock<std::mutex>& lock);

    int minBandRows_;
    std::vector<std::thread> workers_;
    std::atomic<bool> busy_{false};  // one run at a time
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::atomic<uint64_t> generation_{0};  // changed under mutex_, also watched without it
    bool stopping_ = false;
    void (*task_)(void*, int) = nullptr;
    void* context_ = nullptr;
    int bands_ = 0, nextBand_ = 0;
    std::atomic<int> unfinished_{0};  // changed under mutex_, also watched without it
};

// The cores this process may run on (its affinity mask), at least 1.
int availableCores();

// The number of bands an image of the given height is split into on threads (nullptr: one).
int rowBandCount(const ExtractionThreads* threads, int height);

// Calls rows(firstRow, endRow) for consecutive bands that cover rows 0 .. height - 1, on threads
// when given, and returns when all are done.
template <class Rows>
void forEachRowBand(ExtractionThreads* threads, int height, Rows&& rows) {
    const int bands = rowBandCount(threads, height);
    if (bands <= 1) {
        if (height > 0) rows(0, height);
        return;
    }
    struct Split {
        std::remove_reference_t<Rows>* rows;
        int height, bands;
    } split{&rows, height, bands};
    threads->run(
        bands,
        [](void* context, int band) {
            const Split& s = *static_cast<Split*>(context);
            const int first = static_cast<int>(int64_t{s.height} * band / s.bands);
            const int end = static_cast<int>(int64_t{s.height} * (band + 1) / s.bands);
            (*s.rows)(first, end);
        },
        &split);
}

}  // namespace lorix
