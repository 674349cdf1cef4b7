#include "lorix/parts/stopwatch.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace lorix {

namespace {

class SteadyCounter : public StopwatchCounter {
public:
    bool readFrequency(int64_t& countsPerSecond) override {
        countsPerSecond = kCounterFrequency;
        return true;
    }
    bool readCount(int64_t& count) override {
        using Counts = std::chrono::duration<int64_t, std::ratio<1, kCounterFrequency>>;
        count = std::chrono::duration_cast<Counts>(std::chrono::steady_clock::now().time_since_epoch()).count();
        return true;
    }
};

SteadyCounter steadyCounter;
StopwatchCounter* activeCounter = &steadyCounter;

inline constexpr int64_t kLongestInterval = int64_t{1} << 32;

void setText(Stopwatch& sw, const char* text) { std::snprintf(sw.text, sizeof sw.text, "%s", text); }

}  // namespace

StopwatchCounter* setStopwatchCounter(StopwatchCounter* counter) {
    StopwatchCounter* previous = activeCounter == &steadyCounter ? nullptr : activeCounter;
    activeCounter = counter ? counter : &steadyCounter;
    return previous;
}

bool startStopwatch(Stopwatch& sw) {
    sw = Stopwatch{};
    int64_t frequency = 0;
    if (!activeCounter->readFrequency(frequency) || frequency <= 0) return false;
    sw.frequency = frequency;
    return activeCounter->readCount(sw.start);
}

bool stopStopwatch(Stopwatch& sw) {
    // Without a frequency the interval cannot be converted; treat it like a missing counter.
    if (!activeCounter->readCount(sw.stop) || sw.frequency <= 0) {
        sw.elapsedMicroseconds = 0;
        setText(sw, "Not supported");
        return false;
    }
    const int64_t t = sw.stop - sw.start;
    if (t >= kLongestInterval) {
        setText(sw, "To big interval");
        sw.elapsedMicroseconds = -1;
        return true;
    }
    const int64_t f = sw.frequency;
    const int64_t sec = t / f;
    const int64_t r = t - sec * f;
    const int64_t ms = 1000 * r / f;
    const int64_t mcs = (1000 * r - ms * f) * 1000 / f;
    sw.elapsedMicroseconds = static_cast<int32_t>(sec * 1000000 + ms * 1000 + mcs);
    std::snprintf(sw.text, sizeof sw.text, "%d sec %d mls %d mcs", static_cast<int>(sec), static_cast<int>(ms),
                  static_cast<int>(mcs));
    return true;
}

}  // namespace lorix
