// The scanner's byte loop and register writes against the simulated port: the cost that
// the protocol itself adds to each port access.
#include <benchmark/benchmark.h>

#include "input/scanners/simulated_port.h"
#include "lorix/parts/compaq_scanner.h"

namespace {

lorix::FingerprintImage benchImage() {
    lorix::FingerprintImage image;
    image.resize(360, 292);
    for (int y = 0; y < 292; ++y)
        for (int x = 0; x < 360; ++x) image.rowPointers()[y][x] = uint8_t(x * 3 + y);
    return image;
}

void BM_CaptureFrame(benchmark::State& state) {
    lorix::SimulatedPort port(lorix::scannerStreamOf(benchImage(), state.range(0) != 0));
    std::vector<lorix::RawFrame> frames(1);
    for (auto _ : state) benchmark::DoNotOptimize(lorix::captureFrames(port, 1, frames));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(port.dataReads() / state.iterations()));
}
BENCHMARK(BM_CaptureFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ConfigureScanner(benchmark::State& state) {
    lorix::SimulatedPort port;
    std::vector<uint8_t> init(lorix::kInitSequenceStates, 0x80);
    for (auto _ : state) lorix::configureScanner(port, init, 1, 30);
}
BENCHMARK(BM_ConfigureScanner)->Unit(benchmark::kMicrosecond);

void BM_CorrectGeometry(benchmark::State& state) {
    lorix::RawFrame raw;
    for (size_t i = 0; i < raw.pixels.size(); ++i) raw.pixels[i] = uint8_t(i);
    lorix::FingerprintImage image;
    for (auto _ : state) {
        lorix::RawFrame copy = raw;
        lorix::correctGeometry(copy, image);
    }
}
BENCHMARK(BM_CorrectGeometry)->Unit(benchmark::kMicrosecond);

}  // namespace
