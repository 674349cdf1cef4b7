// A process group whose "processes" are threads of the test, so that the distributed workflows
// run in one test binary (and under the sanitizers) without MPI.
#pragma once

#include <algorithm>
#include <barrier>
#include <functional>
#include <thread>
#include <vector>

#include "app/identification/process_group.h"

namespace lorix::testing {

class ThreadProcessGroup : public ProcessGroup {
public:
    // What the threads of one run share: a slot per process and the barrier around every exchange.
    struct Hub {
        explicit Hub(int size) : barrier(size), bytes(static_cast<size_t>(size)), values(static_cast<size_t>(size)) {}
        std::barrier<> barrier;
        std::vector<Bytes> bytes;
        std::vector<std::vector<int64_t>> values;
    };

    ThreadProcessGroup(Hub& hub, int rank) : hub_(hub), rank_(rank) {}
    int rank() const override { return rank_; }
    int size() const override { return static_cast<int>(hub_.bytes.size()); }

    void broadcast(Bytes& bytes) override {
        if (isRoot()) hub_.bytes[0] = bytes;
        hub_.barrier.arrive_and_wait();
        bytes = hub_.bytes[0];
        hub_.barrier.arrive_and_wait();
    }
    void minimum(std::span<int64_t> values) override {
        hub_.values[static_cast<size_t>(rank_)].assign(values.begin(), values.end());
        hub_.barrier.arrive_and_wait();
        for (const auto& other : hub_.values)
            for (size_t i = 0; i < values.size(); ++i) values[i] = std::min(values[i], other[i]);
        hub_.barrier.arrive_and_wait();
    }
    std::vector<Bytes> gather(const Bytes& bytes) override {
        std::vector<Bytes> all = allGather(bytes);
        if (!isRoot()) all.clear();
        return all;
    }
    std::vector<Bytes> allGather(const Bytes& bytes) override {
        hub_.bytes[static_cast<size_t>(rank_)] = bytes;
        hub_.barrier.arrive_and_wait();
        std::vector<Bytes> all = hub_.bytes;
        hub_.barrier.arrive_and_wait();
        return all;
    }

private:
    Hub& hub_;
    int rank_;
};

// Runs body on size threads, each with its process of one group; rank 0 on the calling thread.
inline void runProcesses(int size, const std::function<void(ProcessGroup&)>& body) {
    ThreadProcessGroup::Hub hub(size);
    std::vector<std::thread> others;
    for (int rank = 1; rank < size; ++rank)
        others.emplace_back([&hub, &body, rank] {
            ThreadProcessGroup group(hub, rank);
            body(group);
        });
    ThreadProcessGroup root(hub, 0);
    body(root);
    for (std::thread& t : others) t.join();
}

}  // namespace lorix::testing
