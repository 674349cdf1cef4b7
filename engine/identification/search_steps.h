// The steps that every way of identifying shares: the timing and the tally of the compared
// records in search order.
#pragma once

#include <cstdint>

#include "lorix/identification.h"

namespace lorix {

// Starts outcome's stopwatch, or takes over the caller's.
void startTiming(IdentificationOutcome& outcome, const IdentifyOptions& options);
void stopTiming(IdentificationOutcome& outcome);

// Counts one compared record and tells the listener of it; true (the record then recognised in
// outcome) when it reaches the threshold.
bool tally(IdentificationOutcome& outcome, int32_t threshold, int32_t index, const char* name, int32_t score,
           const ComparisonListener& listener);

// Gives every one of area's first count workers the probe.
void startWorkers(IdentificationArea& area, int count, const FingerprintFeatures& probe,
                  const IdentifyOptions& options);

// A search spread over the shards of several processes (options.sharded).
IdentificationOutcome shardedIdentification(const FingerprintFeatures& probe, uint8_t unsaturatedShare,
                                            const FingerprintDatabase& shard, const IdentifyOptions& options,
                                            IdentificationArea& area, const ComparisonListener& listener);

}  // namespace lorix
