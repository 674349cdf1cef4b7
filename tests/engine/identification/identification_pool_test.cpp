#include "engine/identification/identification_pool.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <vector>

namespace lorix {
namespace {

// Counts the calls of each worker index in one run.
std::vector<int> callsOfRun(IdentificationPool& pool, int helpers) {
    std::vector<std::atomic<int>> calls(static_cast<size_t>(pool.threads() + 1));
    pool.run(helpers, [&](int worker) { calls[static_cast<size_t>(worker)].fetch_add(1); });
    std::vector<int> counts;
    for (auto& c : calls) counts.push_back(c.load());
    return counts;
}

std::vector<int> expectedCalls(int threads, int helpers) {
    std::vector<int> counts(static_cast<size_t>(threads + 1), 0);
    for (int w = 0; w <= helpers; ++w) counts[static_cast<size_t>(w)] = 1;
    return counts;
}

TEST(IdentificationPoolTest, EachRunCallsTheCallerAndExactlyItsHelpersOnce) {
    IdentificationPool pool(6);
    for (int helpers : {6, 2, 0, 5, 6, 1, 3}) {
        SCOPED_TRACE(helpers);
        EXPECT_EQ(callsOfRun(pool, helpers), expectedCalls(6, helpers));
    }
    // More helpers than threads: only the threads there are.
    EXPECT_EQ(callsOfRun(pool, 9), expectedCalls(6, 6));
}

TEST(IdentificationPoolTest, RunsWhereTheProcessHasFewerProcessorsThanWorkers) {
    // A caller held to one processor: the helpers cannot each have one, and all still run.
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &saved)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    {
        IdentificationPool pool(4);
        for (int helpers : {4, 1, 3}) EXPECT_EQ(callsOfRun(pool, helpers), expectedCalls(4, helpers));
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
}

TEST(IdentificationPoolTest, EndsThreadsThatNeverRan) {
    IdentificationPool pool(3);
    EXPECT_EQ(pool.threads(), 3);
}

}  // namespace
}  // namespace lorix
