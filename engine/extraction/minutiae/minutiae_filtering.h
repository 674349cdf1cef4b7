// Removal of minutiae that are likely artefacts: crowded ones, close pairs pointing at each
// other, those near the background and, for good images, those whose surroundings in the input
// image show no ridge structure. Rejection writes a negative direction; compaction drops them.
#pragma once

#include <array>
#include <cstdint>

#include "lorix/parts/features.h"

namespace lorix {

inline constexpr int kPatchSide = 30;

// sin and cos of whole degrees times 100, rounded half away from zero.
const std::array<int32_t, 360>& sine100();
const std::array<int32_t, 360>& cosine100();

// The four tests in order: crowding, opposed pairs (removeOpposedPairs), nearness to the
// background, and the patch check (checkMinutiaPatches, only when quality is below 96 and an
// input copy is given).
void filterMinutiae(int width, int height, uint8_t** inputCopy, uint8_t** pixelMap, ExtractionResult& result,
                    int quality);

// True when the 30 x 30 patch of the input image around the minutia, turned by its direction,
// shows enough grey-level change across the minutia's direction in each of its four halves.
bool patchShowsRidges(int width, int height, uint8_t** inputCopy, int x, int y, int direction);
// The same test as first written: the twin the tests compare with.
bool patchShowsRidgesPlain(int width, int height, uint8_t** inputCopy, int x, int y, int direction);

// Keeps, in their order, the entries whose direction is not negative.
void compactMinutiae(ExtractionResult& result);

}  // namespace lorix
