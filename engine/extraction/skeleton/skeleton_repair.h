// Repairs of the thinned skeleton before minutiae are taken from it: gaps between two ridge
// endings that face each other are bridged, and small loops, triangles and short bridges between
// neighbouring ridges around bifurcations are opened, collapsed or cut.
#pragma once

#include <cstdint>

namespace lorix {

inline constexpr int kBranchPoints = 30;

// End status of one branch walk.
enum BranchStatus : int32_t {
    kBranchOther = -1,    // the walk met three or more runs
    kBranchEnded = 0,     // the ridge ended
    kBranchFull = 1,      // all 30 points taken
    kBranchJunction = 2,  // a junction, or a point of an earlier branch of the same record
    kBranchAtBorder = 3,  // stopped two pixels from the image border
    kBranchEmpty = 4,     // nothing to walk: no point recorded
};

// A difference involving an empty branch: larger than any folded difference, so it matches
// nothing.
inline constexpr int kNoBranchDifference = 999;

// The three branches walked from one point. Point 0 of a branch is the start point itself.
struct BranchRecord {
    struct Branch {
        int32_t count = 0;
        int32_t x[kBranchPoints] = {};
        int32_t y[kBranchPoints] = {};
        int32_t status = kBranchEmpty;
        int32_t direction = 0;  // from the start to the last point; unused for empty branches
    };
    Branch branch[3];
    int32_t d01 = 0, d12 = 0, d02 = 0;  // folded differences of the branch directions

    // The folded difference between the directions of branches i and j.
    int32_t difference(int i, int j) const {
        const int lo = i < j ? i : j, hi = i < j ? j : i;
        return lo == 0 ? (hi == 1 ? d01 : d02) : d12;
    }
};

// Joins ridge endings of the fingerprint area to a facing ending up to 15 pixels away when the
// straight line between them crosses no ridge.
void bridgeRidgeGaps(int width, int height, uint8_t** skeleton, uint8_t** pixelMap);
// The same sweep visiting every pixel, as first written: the twin the tests compare with.
void bridgeRidgeGapsPlain(int width, int height, uint8_t** skeleton, uint8_t** pixelMap);

// True when the points coincide or when a point of the line walk from the first towards the
// second, other than the first, is black.
bool lineCrossesRidge(int x1, int y1, int x2, int y2, uint8_t** skeleton);

// Makes the line walk from the first point towards the second, and the second, black; nothing
// when they coincide.
void drawRidgeLine(int x1, int y1, int x2, int y2, uint8_t** skeleton);

// Walks the three branches leaving (x0, y0), up to 30 points each; afterwards every walked point
// is black when restore is set, white otherwise.
void traceBranches(uint8_t** skeleton, int width, int height, int x0, int y0, BranchRecord& record, bool restore);

// 1 a straight ridge with a perpendicular branch, 2 a fork, -1 anything else.
int classifyBranches(const BranchRecord& record);

// cleanBifurcation at every fingerprint pixel at least 21 pixels inside the image, row by row.
void cleanSkeleton(int width, int height, uint8_t** skeleton, uint8_t** pixelMap);
// The same sweep visiting every pixel, as first written: the twin the tests compare with.
void cleanSkeletonPlain(int width, int height, uint8_t** skeleton, uint8_t** pixelMap);

// Inspects the surroundings of a bifurcation (a black pixel of crossing number 3) and opens a
// small loop, collapses a triangle into a three-armed star, cuts a short bridge between two forks
// or a short link between near-parallel ridges.
void cleanBifurcation(uint8_t** skeleton, int width, int height, int x0, int y0);

}  // namespace lorix
