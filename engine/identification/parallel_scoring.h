// The records of a stretch of the search order scored on the identification area's workers.
#pragma once

#include <cstdint>
#include <span>

#include "lorix/identification.h"

namespace lorix {

// Scores the records at order's positions into scores, on count of area's workers (prepared,
// each given the probe). Every position before the first one that reaches threshold gets its
// score, that one included; positions after it may stay as they were.
void scoreInParallel(std::span<const int32_t> order, const FingerprintDatabase& database, int32_t threshold,
                     IdentificationArea& area, int count, std::span<int32_t> scores);

}  // namespace lorix
