// The evaluation's worker threads: the items of a run taken one at a time by a fixed number of
// threads, so that a slow image or probe does not hold up a whole share.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

namespace lorix {

// Runs work(i) for i in 0..count-1 on the given number of threads, the calling one among them.
template <class Work>
void parallelFor(int count, int threads, Work work) {
    std::atomic<int> next{0};
    auto worker = [&] {
        for (int i = next++; i < count; i = next++) work(i);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (auto& t : pool) t.join();
}

}  // namespace lorix
