// Smoothing along the ridges: every pixel becomes the weighted mean of an 11-pixel line segment
// through it at the pixel's orientation code, so ridges close up while their edges stay sharp.
#pragma once

#include <array>
#include <cstdint>

namespace lorix {

class ExtractionThreads;

inline constexpr int kRidgeKernelTotal = 112211;  // 11 pixels of 101 x 101 sub-samples
inline constexpr int kRidgeKernelMaxTaps = 15;
inline constexpr int kRidgeKernelReach = 6;  // no tap lies farther than this on either axis

struct RidgeTap {
    int8_t dy = 0;
    int8_t dx = 0;
    int32_t weight = 0;
};

// One code's line kernel. Every tap (dy < 0, or dy = 0 and dx < 0, in increasing (dy, dx) order)
// is applied twice, at (y + dy, x + dx) and at the mirrored (y - dy, x - dx); the centre once.
// Centre plus twice the taps add up to kRidgeKernelTotal.
struct RidgeKernel {
    int32_t centre = 0;
    int32_t tapCount = 0;
    RidgeTap taps[kRidgeKernelMaxTaps] = {};
};

// The kernels of the 120 orientation codes. Codes 0..30 are constant data; the rest follow from
// the symmetries: 60 - c exchanges dx and dy, c + 60 turns the kernel by 90 degrees.
extern const std::array<RidgeKernel, 120> ridgeKernel;

// The band-overlap rule the table comes from: each pixel's share of a band 11 pixels long and
// 1 pixel wide through the centre at 1.5 * code degrees, counted on 101 x 101 sub-samples.
RidgeKernel bandOverlapKernel(int code);
// The same taps with the centre replaced and the taps moved by single units (largest first) so
// that the kernel adds up to kRidgeKernelTotal again.
RidgeKernel balancedKernel(RidgeKernel kernel, int32_t centre);

// Filters image in place along the orientation code in bits 0..6 of pixelMap (bit 7 ignored);
// code 127 takes the clipped 3 x 3 mean. Near the border the clipped weights are renormalised.
void smoothAlongRidges(int width, int height, uint8_t** image, uint8_t** pixelMap,
                       ExtractionThreads* threads = nullptr);

// The same filter for the other smoothing rounds: codes from bits 0..6 of codeMap, and, when
// counts is given, only at pixels whose count (bits 0..2) is positive. All inputs are the values
// from before the call. Both filters run in bands of rows on threads when given.
void smoothAlongCodes(int width, int height, uint8_t** image, uint8_t* const* codeMap, uint8_t* const* counts,
                      ExtractionThreads* threads = nullptr);

// smoothAlongCodes without counts split into the steps of a caller's banded run (forEachBandStep),
// so that it shares the run with the stages around it: copyRows copies a band's rows of the image,
// then, once every band within kSmoothingHalo rows has copied its rows, smoothRows filters the
// band's rows in place. The copy is the constructing thread's, kept between calls.
class SmoothingSteps {
public:
    static constexpr int kSmoothingHalo = kRidgeKernelReach;  // the rows a band's filter reads beyond it
    SmoothingSteps(int width, int height);
    void copyRows(const uint8_t* const* image, int firstRow, int endRow) const;
    void smoothRows(uint8_t** image, uint8_t* const* codeMap, int firstRow, int endRow) const;

private:
    void* source_;
};

// The extra smoothing: passes of smoothAlongCodes with counts, each lowering every positive
// count (bits 0..2) by one, until no count is left; all passes in one banded run on threads.
void smoothAndCountDownToZero(int width, int height, uint8_t** image, uint8_t* const* codeMap, uint8_t* const* counts,
                              ExtractionThreads* threads = nullptr);

// The same filter pixel by pixel, as first written: the twin the tests and benchmarks compare with.
void smoothAlongCodesPlain(int width, int height, uint8_t** image, uint8_t* const* codeMap, uint8_t* const* counts);

// The filter at pixel (x, y) of the row-major src for a code (120..127: the 3 x 3 mean), with the
// taps that leave the image dropped and the remaining weights renormalised.
int smoothedBorderPixel(const uint8_t* src, int width, int height, int x, int y, int code);

}  // namespace lorix
