// A stopwatch counter that makes every timed interval read "1 sec 2 mls 3 mcs", for exact
// transcripts.
#pragma once

#include <cstdint>

#include "engine/stopwatch.h"

namespace lorix::testing {

// Advances 1002003 counts at 1 MHz between any two reads.
class SteppingCounter : public StopwatchCounter {
public:
    bool readFrequency(int64_t& f) override {
        f = 1000000;
        return true;
    }
    bool readCount(int64_t& c) override {
        c = now_;
        now_ += 1002003;
        return true;
    }

private:
    int64_t now_ = 0;
};

}  // namespace lorix::testing
