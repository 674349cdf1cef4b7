#include "engine/identification/parallel_scoring.h"

#include <algorithm>
#include <atomic>

#include "engine/identification/identification_pool.h"

namespace lorix {

namespace {

// Hands out the positions of the search order in chunks from one shared cursor. Chunks shrink as
// the order runs out, so that the workers finish close together, but hold no more than kMaxChunk
// positions: a record that reaches the threshold stops the others soon.
class ChunkCursor {
public:
    ChunkCursor(int total, int workers) : total_(total), workers_(workers) {}

    // The next chunk [start, end); false when the order is exhausted.
    bool next(int& start, int& end) {
        int at = next_.load(std::memory_order_relaxed);
        for (;;) {
            if (at >= total_) return false;
            const int size = std::clamp((total_ - at) / (4 * workers_), 1, kMaxChunk);
            if (next_.compare_exchange_weak(at, at + size, std::memory_order_relaxed)) {
                start = at;
                end = at + size;
                return true;
            }
        }
    }

private:
    static constexpr int kMaxChunk = 16;
    const int total_;
    const int workers_;
    alignas(64) std::atomic<int> next_{0};
};

// Lowers earliest to position unless it is already lower.
void lowerTo(std::atomic<int>& earliest, int position) {
    int seen = earliest.load(std::memory_order_relaxed);
    while (position < seen && !earliest.compare_exchange_weak(seen, position, std::memory_order_relaxed)) {
    }
}

}  // namespace

void scoreInParallel(std::span<const int32_t> order, const FingerprintDatabase& database, int32_t threshold,
                     IdentificationArea& area, int count, std::span<int32_t> scores) {
    const int total = static_cast<int>(order.size());
    ChunkCursor cursor(total, count);
    alignas(64) std::atomic<int> firstRecognised{total};

    const IdentificationPool::Job work = [&](int index) {
        ProbeMatcher& worker = area.worker(index);
        int start = 0, end = 0;
        while (cursor.next(start, end)) {
            for (int p = start; p < end; ++p) {
                if (p > firstRecognised.load(std::memory_order_relaxed)) return;
                const int32_t score = worker.compareRecord(database, order[static_cast<size_t>(p)]);
                scores[static_cast<size_t>(p)] = score;
                if (score >= threshold) lowerTo(firstRecognised, p);
            }
        }
    };
    area.pool().run(count - 1, work);
}

}  // namespace lorix
