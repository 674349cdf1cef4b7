// Features generalization: one enrollment record out of three impressions of one finger, made of
// the minutiae that at least two impressions confirm, in the frame of the best-matched impression.
#pragma once

#include <cstdint>

#include "lorix/parts/features.h"

namespace lorix {

inline constexpr int kGeneralizationImpressions = 3;
inline constexpr int kMaxGeneralizedMinutiae = 254;  // per impression; indices are single bytes
inline constexpr int kMaxGeneralizedPairs = 255;     // per list of matched minutia pairs
inline constexpr int kMaxGeneralizedGroups = 255;    // labels 0..254; 255 marks none

// Compares every impression with every other one (all six must reach threshold) and merges them.
// Answers the index 0..2 of the base impression, or -1 when count is not 3, an impression is
// missing, holds more than 254 minutiae or is refused by the matcher, a comparison scores below
// threshold, or the merge would need more than 255 pairs in a list, 255 groups or 1000 output
// minutiae. out must have room for 1000 minutiae; on failure out and outSingular are unchanged.
int generalizeFeatures(const FingerprintFeatures* impressions[3], const SingularPoints* singular[3], int count,
                       int threshold, FingerprintFeatures& out, SingularPoints& outSingular);

// The matched minutia pairs of one comparison, (probe impression minutia, reference impression
// minutia).
struct MinutiaPairList {
    int count = 0;
    uint8_t first[kMaxGeneralizedPairs] = {};
    uint8_t second[kMaxGeneralizedPairs] = {};
};

// The comparisons in their fixed order, as (probe impression, reference impression).
inline constexpr int kComparisonProbe[6] = {0, 0, 1, 1, 2, 2};
inline constexpr int kComparisonReference[6] = {1, 2, 0, 2, 0, 1};

// The merge after the six comparisons: matched[c] is the list of comparison c and aligned[c] its
// reference impression turned into the probe impression's frame (directions in degrees). Writes
// the merged minutiae into out (minutiaCount and the four arrays only) and answers the base
// impression, or -1 when a list, the groups or the output would overflow.
int mergeMatchedImpressions(const MinutiaPairList matched[6], const FingerprintFeatures* impressions[3],
                            const FingerprintFeatures* aligned[6], FingerprintFeatures& out);

}  // namespace lorix
