// The mean of a few directions, for merging the impressions of one finger.
#pragma once

namespace lorix {

// Circular mean of n (2 or 3) directions in degrees: the plain mean when they span at most 180
// degrees, otherwise the mean taken across 0/360.
int circularMeanDirection(const int* values, int n);

}  // namespace lorix
