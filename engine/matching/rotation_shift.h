// Turning the matcher's votes into one rotation and one shift, and turning the reference record
// by the rotation found. Angles are in turn units (1/256 of a turn).
#pragma once

#include <cstdint>

#include "lorix/parts/features.h"

namespace lorix {

inline constexpr int kRotationBins = 257;  // votes land on 0..255; 256 is smoothed as a bin of its own
inline constexpr int kShiftBins = 1000;    // bin b stands for a shift of b - 500 pixels
inline constexpr int kShiftZeroBin = 500;

struct PairTable;

// The rotation 0..255 that the smoothed votes favour among the bins the mask allows. The
// histogram (257 bins) is replaced by its smoothed form.
int estimateRotation(int* histogram, const uint8_t* mask);
// Turns the reference minutiae (directions in turn units) about (cx, cy) and adds the rotation to
// every heading of the reference pair table (which may be nullptr).
void rotateReference(FingerprintFeatures& reference, PairTable* pairTable, int cx, int cy, int rotation);
// The shift in pixels that the smoothed votes favour. The histogram (1000 bins) is replaced by its
// smoothed form.
int estimateShift(int* histogram);
// The same when the first and last non-zero bins are known (first > last: no votes), as the
// matcher's shift pass keeps them while it votes.
int estimateShift(int* histogram, int first, int last);

}  // namespace lorix
