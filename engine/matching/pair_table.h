// Minutia pair tables of the matcher: six parallel columns, one entry per ordered pair of two
// minutiae of one record. Angles in turn units.
#pragma once

#include <cstdint>

namespace lorix {

inline constexpr int kMaxProbePairs = 1000;
inline constexpr int kMaxReferencePairs = 5000;

// A view of the six columns; the storage lives in the workspace.
struct PairTable {
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t* length = nullptr;   // approxDistance between the two minutiae, pixels
    int32_t* heading = nullptr;  // direction from the first towards the second minutia
    int32_t* rel1 = nullptr;     // heading - direction of the first, 0..255
    int32_t* rel2 = nullptr;     // heading - direction of the second, 0..255
    int32_t* first = nullptr;    // minutia indices
    int32_t* second = nullptr;
};

// Inline storage for a table of N entries, with its view.
template <int N>
struct PairColumns {
    int32_t length[N];
    int32_t heading[N];
    int32_t rel1[N];
    int32_t rel2[N];
    int32_t first[N];
    int32_t second[N];

    PairTable view(int32_t count = 0) { return PairTable{count, N, length, heading, rel1, rel2, first, second}; }
};

}  // namespace lorix
