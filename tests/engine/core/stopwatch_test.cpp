#include <gtest/gtest.h>

#include <string>

#include "lorix/parts/stopwatch.h"

namespace lorix {
namespace {

// A counter that answers what the test sets.
class FakeCounter : public StopwatchCounter {
public:
    bool readFrequency(int64_t& f) override {
        f = frequency;
        return frequencyWorks;
    }
    bool readCount(int64_t& c) override {
        c = counts[next < counts.size() ? next++ : counts.size() - 1];
        return countWorks;
    }
    int64_t frequency = 1'000'000;
    bool frequencyWorks = true;
    bool countWorks = true;
    std::vector<int64_t> counts{0, 0};
    size_t next = 0;
};

class StopwatchTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = setStopwatchCounter(&counter_); }
    void TearDown() override { setStopwatchCounter(previous_); }
    FakeCounter counter_;
    StopwatchCounter* previous_ = nullptr;
};

struct IntervalCase {
    int64_t frequency, start, stop;
    int32_t micros;
    const char* text;
};

TEST_F(StopwatchTest, IntervalsBecomeSecondsMillisecondsMicroseconds) {
    const IntervalCase cases[] = {
        {1'000'000, 0, 1'002'003, 1'002'003, "1 sec 2 mls 3 mcs"},
        {1'000'000, 500, 500, 0, "0 sec 0 mls 0 mcs"},
        {kCounterFrequency, 10, 10 + 12'345'678, 1'234'567, "1 sec 234 mls 567 mcs"},
        {kCounterFrequency, 0, (int64_t{1} << 32) - 1, 429'496'729, "429 sec 496 mls 729 mcs"},
        {3, 0, 7, 2'333'333, "2 sec 333 mls 333 mcs"},
        {1'000'000, 0, int64_t{1} << 32, -1, "To big interval"},
        {1'000'000, 100, 100 + (int64_t{1} << 40), -1, "To big interval"},
    };
    for (const IntervalCase& c : cases) {
        SCOPED_TRACE(c.text);
        counter_.frequency = c.frequency;
        counter_.counts = {c.start, c.stop};
        counter_.next = 0;
        Stopwatch sw;
        ASSERT_TRUE(startStopwatch(sw));
        EXPECT_TRUE(stopStopwatch(sw));
        EXPECT_EQ(sw.elapsedMicroseconds, c.micros);
        EXPECT_STREQ(sw.text, c.text);
    }
}

TEST_F(StopwatchTest, MissingCounterGivesNotSupported) {
    for (int broken = 0; broken < 3; ++broken) {
        SCOPED_TRACE(broken);
        counter_.frequencyWorks = broken != 0;
        counter_.frequency = broken == 1 ? 0 : 1'000'000;  // a zero frequency is no counter either
        counter_.countWorks = broken != 2;
        counter_.counts = {5, 9};
        counter_.next = 0;
        Stopwatch sw;
        EXPECT_FALSE(startStopwatch(sw));
        EXPECT_FALSE(stopStopwatch(sw));
        EXPECT_EQ(sw.elapsedMicroseconds, 0);
        EXPECT_STREQ(sw.text, "Not supported");
    }
}

TEST(SteadyStopwatch, MeasuresForwardAtTenMegahertz) {
    Stopwatch sw;
    ASSERT_TRUE(startStopwatch(sw));
    EXPECT_EQ(sw.frequency, kCounterFrequency);
    ASSERT_TRUE(stopStopwatch(sw));
    EXPECT_GE(sw.stop, sw.start);
    EXPECT_GE(sw.elapsedMicroseconds, 0);
    EXPECT_NE(std::string(sw.text).find(" sec "), std::string::npos);
}

}  // namespace
}  // namespace lorix
