// The high-resolution interval timer. Its text "%d sec %d mls %d mcs" is the duration shown in
// every log line.
#pragma once

#include <cstdint>

namespace lorix {

// Counts per second of the steady counter: 10 MHz, so that the longest interval the stopwatch
// measures (2^32 counts, about 429 s) stays inside the int32 range of elapsedMicroseconds.
inline constexpr int64_t kCounterFrequency = 10'000'000;

struct Stopwatch {
    int64_t frequency = 0;
    int64_t start = 0;
    int64_t stop = 0;
    int32_t elapsedMicroseconds = 0;  // 0 when the counter is not available, -1 when too long
    char text[260] = {};
};

// Where the stopwatch reads its counter. The process uses one over std::chrono::steady_clock;
// tests install their own.
class StopwatchCounter {
public:
    virtual ~StopwatchCounter() = default;
    virtual bool readFrequency(int64_t& countsPerSecond) = 0;
    virtual bool readCount(int64_t& count) = 0;
};

// Installs counter (nullptr: the steady clock again); returns the previous one.
StopwatchCounter* setStopwatchCounter(StopwatchCounter* counter);

// Clears sw and reads the frequency, then the start count; false when either is unavailable.
bool startStopwatch(Stopwatch& sw);
// Reads the stop count and fills elapsedMicroseconds and text. False with "Not supported" and 0
// when the counter cannot be read (or the stopwatch never learnt a frequency); "To big interval"
// and -1 for 2^32 counts or more.
bool stopStopwatch(Stopwatch& sw);

}  // namespace lorix
