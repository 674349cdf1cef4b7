#include "engine/extraction/binarization/binarization.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/extraction/binarization/binarization_rows.h"
#include "engine/extraction/image_filters/image_filters.h"
#include "engine/extraction/threads/extraction_workspace.h"
#include "engine/extraction/windows/window_means.h"
#include "lorix/parts/engine_params.h"
#include "lorix/parts/extraction_threads.h"
#include "lorix/parts/features.h"

namespace lorix {

namespace {

constexpr std::array<uint8_t, 128> buildDensityWeight() {
    constexpr uint8_t first[31] = {100, 100, 100, 99, 99, 99, 98, 97, 96, 95, 95, 93, 92, 91, 90, 89,
                                   88,  87,  86,  85, 84, 83, 82, 81, 80, 79, 79, 79, 78, 78, 78};
    std::array<uint8_t, 128> w{};
    for (int c = 0; c <= 30; ++c) w[c] = first[c];
    for (int c = 31; c <= 60; ++c) w[c] = w[60 - c];
    for (int c = 61; c < 120; ++c) w[c] = w[c - 60];
    for (int c = 120; c < 128; ++c) w[c] = 100;
    return w;
}

// A scratch plane this thread keeps between calls.
template <class T>
T* threadPlane(std::vector<T>& plane, int width, int height) {
    return keptBuffer(plane, static_cast<size_t>(width) * height);
}

}  // namespace

constinit const std::array<uint8_t, 128> densityWeight = buildDensityWeight();

void binarizeFixed(int width, int height, uint8_t** image, int radius, ExtractionThreads* threads) {
    if (width <= 0 || height <= 0) return;
    if (!windowRowsFit(width, height, radius)) return binarizeFixedPlain(width, height, image, radius);
    // The windows read the rows around a band: its results wait in a plane and are copied back
    // once the bands its windows reach have read its rows (one run, two steps of each band).
    thread_local std::vector<uint8_t> plane;
    uint8_t* binary = threadPlane(plane, width, height);
    const int bands = std::min(rowBandCount(threads, height), kMaxStepBands);
    forEachBandStep(threads, bands, 2, bandReach(height, bands, std::max(radius, 0) + 1), [&](int band, int step) {
        const int first = bandStart(height, bands, band), end = bandStart(height, bands, band + 1);
        if (step == 0)
            forEachWindowMeanRow(
                width, height, image, radius,
                [&](int y, const uint8_t* means) {
                    thresholdRow(width, image[y], means, binary + static_cast<size_t>(y) * width);
                },
                first, end);
        else
            for (int y = first; y < end; ++y) std::memcpy(image[y], binary + static_cast<size_t>(y) * width, width);
        return true;
    });
}

void binarizeTwoMeans(int width, int height, uint8_t** image, uint8_t** out) {
    if (width <= 0 || height <= 0) return;
    const EngineParams& p = currentEngineParams();
    if (!windowRowsFit(width, height, p.smallWindowRadius) || !windowRowsFit(width, height, p.largeWindowRadius))
        return binarizeTwoMeansPlain(width, height, image, out);
    WindowMeanStream smallMeans(width, height, image, p.smallWindowRadius);
    WindowMeanStream largeMeans(width, height, image, p.largeWindowRadius);
    for (int y = 0; y < height; ++y) {
        const uint8_t* small = smallMeans.next();
        twoMeansRow(width, image[y], small, largeMeans.next(), out[y]);
    }
}

namespace {

// The transition density in one banded run: when withBefore, a first step before(first, end) of
// each band that reads at most beforeHalo rows beyond it and writes its rows of binaryImage.
template <class Before>
void densityInSteps(int width, int height, uint8_t** binaryImage, uint8_t** pixelMap, int radius,
                    ExtractionThreads* threads, bool withBefore, int beforeHalo, Before&& before) {
    thread_local std::vector<uint8_t> fingerprintPlane, transitionPlane;
    uint8_t* fingerprint = threadPlane(fingerprintPlane, width, height);  // inner pixel of the fingerprint area
    uint8_t* transition = threadPlane(transitionPlane, width, height);    // such a pixel whose neighbourhood is mixed
    thread_local std::vector<const uint8_t*> fingerprintRowList, transitionRowList;
    const uint8_t** fingerprintRows = keptBuffer(fingerprintRowList, static_cast<size_t>(height));
    const uint8_t** transitionRows = keptBuffer(transitionRowList, static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        fingerprintRows[y] = fingerprint + static_cast<size_t>(y) * width;
        transitionRows[y] = transition + static_cast<size_t>(y) * width;
    }
    auto markTransitions = [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            uint8_t* f = fingerprint + static_cast<size_t>(y) * width;
            uint8_t* t = transition + static_cast<size_t>(y) * width;
            if (y < 1 || y > height - 2) {
                std::memset(f, 0, width);
                std::memset(t, 0, width);
            } else {
                transitionRow(width, binaryImage[y - 1], binaryImage[y], binaryImage[y + 1], pixelMap[y], f, t);
            }
        }
    };
    // The densities of a band read the planes radius rows beyond it and overwrite the binary
    // image that the transitions one row beyond it read: one run, two steps of each band.
    const bool counts16 = windowSumsFit16(width, height, usefulRadius(radius, width, height), 1);
    auto densityRows = [&](int first, int end) {
        if (counts16) {
            WindowSumStream16 fingerprintCounts(width, height, fingerprintRows, radius, first);
            WindowSumStream16 transitionCounts(width, height, transitionRows, radius, first);
            thread_local std::vector<uint8_t> weightRow;
            uint8_t* weights = keptBuffer(weightRow, static_cast<size_t>(width));
            for (int y = first; y < end; ++y) {
                densityWeightsRow(width, pixelMap[y], densityWeight.data(), weights);
                const uint16_t* f = fingerprintCounts.next();
                densityRow16(width, transitionCounts.next(), f, weights, binaryImage[y]);
            }
            return;
        }
        WindowSumStream fingerprintCounts(width, height, fingerprintRows, radius, first);
        WindowSumStream transitionCounts(width, height, transitionRows, radius, first);
        thread_local std::vector<int32_t> weightRow;
        int32_t* weights = keptBuffer(weightRow, static_cast<size_t>(width));
        const int w = width;
        for (int y = first; y < end; ++y) {
            const uint8_t* __restrict map = pixelMap[y];
            for (int x = 0; x < w; ++x) weights[x] = densityWeight[map[x] & kCodeMask];
            const int32_t* f = fingerprintCounts.next();
            densityRow(width, transitionCounts.next(), f, weights, binaryImage[y]);
        }
    };
    const int bands = std::min(rowBandCount(threads, height), kMaxStepBands);
    const int firstStep = withBefore ? 0 : 1;
    const int halo = std::max(std::max(radius, 0) + 1, beforeHalo);
    forEachBandStep(threads, bands, 3 - firstStep, bandReach(height, bands, halo), [&](int band, int step) {
        const int first = bandStart(height, bands, band), end = bandStart(height, bands, band + 1);
        step += firstStep;
        if (step == 0)
            before(first, end);
        else if (step == 1)
            markTransitions(first, end);
        else
            densityRows(first, end);
        return true;
    });
}

}  // namespace

void transitionDensity(int width, int height, uint8_t** binaryImage, uint8_t** pixelMap, int radius,
                       ExtractionThreads* threads) {
    if (width <= 0 || height <= 0) return;
    if (!windowRowsFit(width, height, radius))
        return transitionDensityPlain(width, height, binaryImage, pixelMap, radius);
    densityInSteps(width, height, binaryImage, pixelMap, radius, threads, false, 0, [](int, int) {});
}

namespace {

// The small, medium and large window means of image as planes of this thread.
struct MeanPlanes {
    uint8_t* small;
    uint8_t* medium;
    uint8_t* large;
};

MeanPlanes keptMeanPlanes(int width, int height) {
    thread_local std::vector<uint8_t> planes[3];
    return {threadPlane(planes[0], width, height), threadPlane(planes[1], width, height),
            threadPlane(planes[2], width, height)};
}

// Rows first .. end - 1 of the planes; the windows read the image rows around them.
void meanPlaneRows(const MeanPlanes& planes, int width, int height, uint8_t* const* image, int first, int end) {
    const EngineParams& p = currentEngineParams();
    const int radius[kSharedRadii] = {p.smallWindowRadius, p.mediumWindowRadius, p.largeWindowRadius};
    uint8_t* const out[3] = {planes.small, planes.medium, planes.large};
    if (sharedWindowMeansFit(width, height, radius)) {
        SharedWindowMeans means(width, height, image, radius, first);
        for (int y = first; y < end; ++y) {
            means.next();
            for (int w = 0; w < 3; ++w) std::memcpy(out[w] + static_cast<size_t>(y) * width, means.means(w), width);
        }
        return;
    }
    for (int w = 0; w < 3; ++w)
        forEachWindowMeanRow(
            width, height, image, radius[w],
            [&](int y, const uint8_t* means) { std::memcpy(out[w] + static_cast<size_t>(y) * width, means, width); },
            first, end);
}

// The rows beyond a band that the mean windows read.
int meanWindowHalo() {
    const EngineParams& p = currentEngineParams();
    return std::max({p.smallWindowRadius, p.mediumWindowRadius, p.largeWindowRadius, 0}) + 1;
}

bool meanPlanesFit(int width, int height) {
    const EngineParams& p = currentEngineParams();
    for (int r : {p.smallWindowRadius, p.mediumWindowRadius, p.largeWindowRadius})
        if (!windowRowsFit(width, height, r)) return false;
    return true;
}

// The adaptive thresholds from mean planes; image is only read row by row before it is written.
void adaptiveFromPlanes(int width, int height, uint8_t** image, uint8_t* const* density, const MeanPlanes& m,
                        ExtractionThreads* threads) {
    const EngineParams& p = currentEngineParams();
    forEachRowBand(threads, height, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const size_t at = static_cast<size_t>(y) * width;
            adaptiveRow(width, image[y], density[y], p.lowDensityLevel, p.highDensityLevel, m.small + at, m.medium + at,
                        m.large + at, image[y]);
        }
    });
}

}  // namespace

void binarizeAdaptive(int width, int height, uint8_t** image, uint8_t** density, ExtractionThreads* threads) {
    if (width <= 0 || height <= 0) return;
    if (!meanPlanesFit(width, height)) return binarizeAdaptivePlain(width, height, image, density);
    const EngineParams& p = currentEngineParams();
    // The windows read rows that are already done: the results wait until the last row.
    thread_local std::vector<uint8_t> plane;
    uint8_t* out = threadPlane(plane, width, height);
    const int radius[kSharedRadii] = {p.smallWindowRadius, p.mediumWindowRadius, p.largeWindowRadius};
    auto thresholdRows = [&](int first, int end) {
        if (sharedWindowMeansFit(width, height, radius)) {
            SharedWindowMeans means(width, height, image, radius, first);
            for (int y = first; y < end; ++y) {
                means.next();
                adaptiveRow(width, image[y], density[y], p.lowDensityLevel, p.highDensityLevel, means.means(0),
                            means.means(1), means.means(2), out + static_cast<size_t>(y) * width);
            }
            return;
        }
        WindowMeanStream small(width, height, image, p.smallWindowRadius, first);
        WindowMeanStream medium(width, height, image, p.mediumWindowRadius, first);
        WindowMeanStream large(width, height, image, p.largeWindowRadius, first);
        for (int y = first; y < end; ++y) {
            const uint8_t* s = small.next();
            const uint8_t* m = medium.next();
            adaptiveRow(width, image[y], density[y], p.lowDensityLevel, p.highDensityLevel, s, m, large.next(),
                        out + static_cast<size_t>(y) * width);
        }
    };
    // One run, two steps of each band: the thresholds, then the copy back once the bands whose
    // windows read the band's rows are done.
    const int bands = std::min(rowBandCount(threads, height), kMaxStepBands);
    forEachBandStep(threads, bands, 2, bandReach(height, bands, meanWindowHalo()), [&](int band, int step) {
        const int first = bandStart(height, bands, band), end = bandStart(height, bands, band + 1);
        if (step == 0)
            thresholdRows(first, end);
        else
            for (int y = first; y < end; ++y) std::memcpy(image[y], out + static_cast<size_t>(y) * width, width);
        return true;
    });
}

void binarizeAdaptiveChain(int width, int height, uint8_t** image, uint8_t** density, uint8_t** pixelMap,
                           int densityRadius, ExtractionThreads* threads) {
    if (width <= 0 || height <= 0) return;
    if (!meanPlanesFit(width, height)) {
        binarizeTwoMeans(width, height, image, density);
        transitionDensity(width, height, density, pixelMap, densityRadius);
        boxMean(width, height, density, densityRadius);
        binarizeAdaptive(width, height, image, density);
        return;
    }
    // The two-means binarisation takes its small and large means from the same planes, as the
    // first step of the density's run: it reads only the band's own rows of them and of the image.
    const MeanPlanes m = keptMeanPlanes(width, height);
    auto meansAndTwoMeans = [&](int first, int end) {
        meanPlaneRows(m, width, height, image, first, end);
        for (int y = first; y < end; ++y) {
            const size_t at = static_cast<size_t>(y) * width;
            twoMeansRow(width, image[y], m.small + at, m.large + at, density[y]);
        }
    };
    if (windowRowsFit(width, height, densityRadius)) {
        densityInSteps(width, height, density, pixelMap, densityRadius, threads, true, meanWindowHalo(),
                       meansAndTwoMeans);
    } else {
        forEachRowBand(threads, height, meansAndTwoMeans);
        transitionDensity(width, height, density, pixelMap, densityRadius, threads);
    }
    boxMean(width, height, density, densityRadius, threads);
    adaptiveFromPlanes(width, height, image, density, m, threads);
}

}  // namespace lorix
