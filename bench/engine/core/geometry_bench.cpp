#include <benchmark/benchmark.h>

#include "engine/core/geometry.h"

namespace {

void BM_ApproxDistance(benchmark::State& state) {
    int a = 0;
    for (auto _ : state) {
        a = (a + 7) & 511;
        benchmark::DoNotOptimize(lorix::approxDistance(a, 300 - (a & 255)));
    }
}
BENCHMARK(BM_ApproxDistance);

void BM_DirectionBetween(benchmark::State& state) {
    int a = 0;
    for (auto _ : state) {
        a = (a + 13) & 1023;
        benchmark::DoNotOptimize(lorix::directionBetween(0, 0, a - 512, 300 - a));
    }
}
BENCHMARK(BM_DirectionBetween);

}  // namespace
