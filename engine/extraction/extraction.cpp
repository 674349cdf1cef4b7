#include "lorix/parts/extraction.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/byte_image.h"
#include "engine/extraction/binarization/binarization.h"
#include "engine/extraction/image_filters/image_filters.h"
#include "engine/extraction/minutiae/minutiae_detection.h"
#include "engine/extraction/minutiae/minutiae_filtering.h"
#include "engine/extraction/orientation/block_orientation.h"
#include "engine/extraction/orientation/pixel_orientation.h"
#include "engine/extraction/reorientation/reorientation.h"
#include "engine/extraction/ridge_smoothing/ridge_smoothing.h"
#include "engine/extraction/segmentation/segmentation.h"
#include "engine/extraction/singular_points/singular_points.h"
#include "engine/extraction/skeleton/skeleton_repair.h"
#include "engine/extraction/thinning/thinning.h"
#include "engine/extraction/threads/extraction_workspace.h"
#include "lorix/parts/engine_params.h"
#include "lorix/parts/extraction_threads.h"

namespace lorix {

namespace {

constexpr int kNormalizationRadius = 16;
constexpr int kPixelOrientationRadius = 12;
constexpr int kSegmentationRadius = 16;
constexpr int kDensityRadius = 16;
constexpr int kReorientationRadius = 12;

bool workable(int width, int height) {
    return width > 0 && height > 0 && width <= kMaxEngineSide && height <= kMaxEngineSide &&
           int64_t{width} * height <= kMaxEnginePixels;
}

// What an extraction that finds nothing reports.
void clearResult(ExtractionResult& result) {
    result.count = 0;
    result.singularCount = 0;
    result.unsaturatedShare = 0;
    result.blockMapSize = 0;
    std::memset(result.blockMap, kBackgroundBlock, sizeof result.blockMap);
}

void copySingularPoints(const SingularPointList& from, ExtractionResult& result) {
    result.singularCount = from.count;
    std::copy_n(from.x, from.count, result.singularX);
    std::copy_n(from.y, from.count, result.singularY);
    std::copy_n(from.direction, from.count, result.singularDirection);
    std::copy_n(from.type, from.count, result.singularType);
}

// Forwards stage images to an optional trace; a stage that leaves no image worth showing is
// reported without one.
struct Tracer {
    ExtractionTrace* trace;
    int width, height;
    void operator()(const char* stage, TraceView view = TraceView::None, uint8_t** rows = nullptr) const {
        if (trace) trace->stageDone(stage, view, width, height, rows);
    }
    void minutiaeDetected(const ExtractionResult& result) const {
        if (trace) trace->minutiaeDetected(result);
    }
    void extractionDone(uint8_t** enhanced, const ExtractionResult& result) const {
        if (trace) trace->extractionDone(width, height, enhanced, result);
    }
};

// The images the steps work in beside the caller's, kept with the thread between extractions.
struct WorkingImages {
    uint8_t** greyPlane = nullptr;  // handed on from step to step, see runExtraction
    uint8_t** pixelMap = nullptr;   // orientation code in bits 0..6, background flag in bit 7
    uint8_t** inputCopy = nullptr;  // the input as it came, for the patch check; nullptr when off
    bool ready = false;             // false when memory ran out
};

WorkingImages prepareWorkingImages(DriverWorkspace& workspace, int width, int height, uint8_t* const* input) {
    WorkingImages working;
    working.greyPlane = workspace.greyPlane.prepare(width, height);
    working.pixelMap = workspace.pixelMap.prepare(width, height);
    if (!working.greyPlane || !working.pixelMap) return working;
    if (currentEngineParams().checkMinutiaPatches) {
        working.inputCopy = workspace.inputCopy.prepare(width, height);
        if (!working.inputCopy) return working;
        copyImage(width, height, input, working.inputCopy);
    }
    working.ready = true;
    return working;
}

// The block orientation map: a code and an unreliability per whole 16 x 16 block.
struct BlockMap {
    int columns = 0, rows = 0;
    uint8_t** codes = nullptr;  // nullptr when memory ran out
    uint8_t** unreliability = nullptr;
};

BlockMap prepareBlockMap(DriverWorkspace& workspace, int width, int height) {
    BlockMap map;
    map.columns = width / kBlockSize;
    map.rows = height / kBlockSize;
    uint8_t** codes = workspace.blockCodes.prepare(map.columns, map.rows);
    map.unreliability = workspace.blockUnreliability.prepare(map.columns, map.rows);
    map.codes = map.unreliability ? codes : nullptr;
    return map;
}

// The block map of the features: the top-left 30 x 30 blocks, 255 elsewhere.
void storeBlockMap(const BlockMap& map, ExtractionResult& result) {
    std::memset(result.blockMap, kBackgroundBlock, sizeof result.blockMap);
    result.blockMapSize = std::min(std::max(map.rows, map.columns), kBlockMapSide);
    for (int r = 0; r < std::min(map.rows, kBlockMapSide); ++r)
        std::memcpy(result.blockMap + r * kBlockMapSide, map.codes[r], std::min(map.columns, kBlockMapSide));
}

// Whether adaptive thresholds measure the ridge density first or take the one measured before.
enum class Density { Measure, Reuse };

// Black ridges on white in place: fixed thresholds, or adaptive ones by the ridge density held in
// density (measured into it first when asked).
void binarize(int width, int height, uint8_t** image, uint8_t** density, uint8_t** pixelMap, Density source,
              ExtractionThreads* threads) {
    const EngineParams& p = currentEngineParams();
    if (!p.adaptiveBinarization) {
        binarizeFixed(width, height, image, p.mediumWindowRadius, threads);
        return;
    }
    if (source == Density::Reuse)
        binarizeAdaptive(width, height, image, density, threads);
    else  // two-means binarisation, transition density and its box mean, adaptive thresholds
        binarizeAdaptiveChain(width, height, image, density, pixelMap, kDensityRadius, threads);
}

// Which parts of the second enhancement round the settings ask for.
struct SecondRound {
    bool enabled;         // the three counts add up to anything but 0
    bool reorientation;   // orientation again from the binary image, smoothing along it
    bool extraSmoothing;  // extra smoothing iterations by the local unreliability
};

SecondRound secondRound(const EngineParams& p) {
    return {p.smoothingPasses + p.baseExtraSmoothing + p.extraSmoothingScale != 0, p.smoothingPasses != 0,
            p.baseExtraSmoothing + p.extraSmoothingScale != 0};
}

// runExtraction on the image scaled by ratio, its enhanced image scaled back into rows; an empty
// result when the scaled image is out of reach or memory runs out.
int extractAtEngineScale(int width, int height, uint8_t** rows, int ratio, ScalingWorkspace& workspace,
                         ExtractionTrace* trace, ExtractionThreads* threads) {
    const ScaledSize scaled = scaledSize(width, height, ratio);
    uint8_t** image = nullptr;
    if (workable(scaled.width, scaled.height) && width > 0 && height > 0)
        image = workspace.scaled.prepare(scaled.width, scaled.height);
    if (!image) {
        clearResult(workspace.result);
        return 0;
    }
    resampleNearest(width, height, rows, scaled.width, scaled.height, image);
    const int verdict = runExtraction(scaled.width, scaled.height, image, workspace.result, trace, threads);
    resampleNearest(scaled.width, scaled.height, image, width, height, rows);
    return verdict;
}

// The driver's record into the caller's two.
void handOver(const ExtractionResult& result, FingerprintFeatures& features, SingularPoints& singular) {
    features.minutiaCount = result.count;
    std::copy_n(result.x, result.count, features.minutiaX);
    std::copy_n(result.y, result.count, features.minutiaY);
    std::copy_n(result.direction, result.count, features.minutiaDirection);
    std::copy_n(result.curvature, result.count, features.minutiaCurvature);
    features.blockMapSize = result.blockMapSize;
    std::memcpy(features.blockMap, result.blockMap, kBlockMapBytes);
    singular.singularCount = result.singularCount;
    std::copy_n(result.singularX, result.singularCount, singular.singularX);
    std::copy_n(result.singularY, result.singularCount, singular.singularY);
    std::copy_n(result.singularDirection, result.singularCount, singular.singularDirection);
    std::copy_n(result.singularType, result.singularCount, singular.singularType);
    singular.unsaturatedShare = result.unsaturatedShare;
}

}  // namespace

ScaledSize scaledSize(int width, int height, int ratio) {
    if (ratio <= 0) ratio = 100;
    return {static_cast<int>(int64_t{width} * 100 / ratio), static_cast<int>(int64_t{height} * 100 / ratio)};
}

void resampleNearest(int srcWidth, int srcHeight, uint8_t* const* src, int dstWidth, int dstHeight, uint8_t** dst) {
    if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return;
    if (srcWidth == dstWidth && srcHeight == dstHeight) {  // every pixel maps onto itself
        copyImage(dstWidth, dstHeight, src, dst);
        return;
    }
    thread_local std::vector<int> columns;
    int* column = keptBuffer(columns, static_cast<size_t>(dstWidth));
    for (int x = 0; x < dstWidth; ++x) column[x] = static_cast<int>(int64_t{x} * srcWidth / dstWidth);
    for (int y = 0; y < dstHeight; ++y) {
        const uint8_t* from = src[static_cast<int>(int64_t{y} * srcHeight / dstHeight)];
        uint8_t* to = dst[y];
        for (int x = 0; x < dstWidth; ++x) to[x] = from[column[x]];
    }
}

int runExtraction(int width, int height, uint8_t** rows, ExtractionResult& result, ExtractionTrace* trace) {
    return runExtraction(width, height, rows, result, trace, nullptr);
}

// The steps of the README's list, in order. Beside the caller's image, which is filtered in place
// into the enhanced image, two working images carry the results: the pixel map and a grey plane
// that each step hands on to the next under the name of what it then holds.
int runExtraction(int width, int height, uint8_t** image, ExtractionResult& result, ExtractionTrace* trace,
                  ExtractionThreads* threads) {
    clearResult(result);
    if (!workable(width, height)) return 0;
    const Tracer traced{trace, width, height};
    const WorkspaceLease<DriverWorkspace> workspace;
    const WorkingImages working = prepareWorkingImages(*workspace, width, height, image);
    if (!working.ready) return 0;
    uint8_t** const pixelMap = working.pixelMap;

    // 1. image_filters/: contrast normalisation; the image keeps its 3 x 3 smoothing.
    uint8_t** const normalized = working.greyPlane;
    smooth3x3(width, height, image, threads);
    boxMeanInto(width, height, image, normalized, kNormalizationRadius, threads);
    // NOLINTNEXTLINE(readability-suspicious-call-argument): the order is right, normalized holds image's window means
    stretchContrast(width, height, image, normalized, kNormalizationRadius, threads);
    smooth3x3Twice(width, height, normalized, threads);
    traced("normalized", TraceView::Grey, normalized);

    // 2. orientation/: the block orientation map, cleaned, and its singular-point candidates.
    const BlockMap blockMap = prepareBlockMap(*workspace, width, height);
    if (!blockMap.codes) return 0;
    estimateBlockOrientation(width, height, normalized, blockMap.columns, blockMap.rows, blockMap.codes,
                             blockMap.unreliability, threads);
    cleanBlockMap(blockMap.columns, blockMap.rows, blockMap.codes, blockMap.unreliability);
    storeBlockMap(blockMap, result);
    SingularPointList candidates;
    findSingularCandidates(blockMap.columns, blockMap.rows, blockMap.codes, candidates);
    traced("block orientation");

    // 3. orientation/: every pixel's orientation code; its unreliability replaces the normalised image.
    estimatePixelOrientation(width, height, normalized, pixelMap, kPixelOrientationRadius, threads);
    uint8_t** const unreliability = normalized;
    traced("orientation", TraceView::OrientationCodes, pixelMap);
    traced("unreliability", TraceView::Grey, unreliability);

    // 4. singular_points/: the candidates located on the pixel map.
    SingularPointList singular;
    refineSingularPoints(width, height, pixelMap, candidates, singular);
    copySingularPoints(singular, result);
    traced("singular points");

    // 5. segmentation/: the background flag, and the mean unreliability of the fingerprint area.
    const int areaUnreliability =
        segmentFingerprint(width, height, pixelMap, unreliability, singular, kSegmentationRadius, threads);
    traced("mask", TraceView::BackgroundMask, pixelMap);

    // 6. ridge_smoothing/
    smoothAlongRidges(width, height, image, pixelMap, threads);
    traced("smoothed", TraceView::Grey, image);

    // 7. binarization/: the adaptive thresholds' density is measured over the unreliability.
    uint8_t** const density = unreliability;
    binarize(width, height, image, density, pixelMap, Density::Measure, threads);
    traced("binary", TraceView::Grey, image);

    // 8. reorientation/: the second enhancement round, binarised again by the same density (the
    //    extra smoothing plan keeps its counts in the density's low three bits).
    const SecondRound round = secondRound(currentEngineParams());
    if (round.enabled) {
        if (round.reorientation) reorientAndSmooth(width, height, image, kReorientationRadius, threads);
        traced("reoriented", TraceView::Grey, image);
        if (round.extraSmoothing) {
            uint8_t** const smoothingCounts = density;
            planExtraSmoothing(width, height, image, pixelMap, smoothingCounts, singular, kReorientationRadius,
                               threads);
            traced("extra smoothing planned", TraceView::OrientationCodes, pixelMap);
            applyExtraSmoothing(width, height, image, pixelMap, smoothingCounts, threads);
            traced("extra smoothed", TraceView::Grey, image);
        }
        binarize(width, height, image, density, pixelMap, Density::Reuse, threads);
        traced("rebinarized", TraceView::Grey, image);
    }

    // 9. image_filters/, segmentation/: the enhanced image (majority vote, white background) and
    //    the share of the fingerprint area its binary copy leaves unsaturated.
    uint8_t** const binary = density;
    majority3x3(width, height, image, binary, threads);
    whitenBackground(width, height, image, pixelMap, threads);
    traced("enhanced", TraceView::Grey, image);
    result.unsaturatedShare = static_cast<uint8_t>(measureUnsaturatedShare(width, height, binary, pixelMap, threads));

    // 10. thinning/: the binary copy thinned in place.
    uint8_t** const skeleton = binary;
    thinRidges(width, height, skeleton, threads);
    traced("thinned", TraceView::Grey, skeleton);

    // 11. skeleton/
    bridgeRidgeGaps(width, height, skeleton, pixelMap);
    cleanSkeleton(width, height, skeleton, pixelMap);
    traced("skeleton", TraceView::Grey, skeleton);

    // 12. minutiae/
    detectMinutiae(width, height, skeleton, pixelMap, result);
    traced.minutiaeDetected(result);
    traced("minutiae detected");
    filterMinutiae(width, height, working.inputCopy, pixelMap, result, areaUnreliability);
    compactMinutiae(result);
    traced.extractionDone(image, result);

    // 13. The verdict; the working images stay with the thread for its next extraction.
    return qualityVerdict(areaUnreliability);
}

int qualityVerdict(int areaUnreliability) {
    return static_cast<uint8_t>(areaUnreliability) < currentEngineParams().qualityThreshold ? 1 : 0;
}

int extractFeatures(int width, int height, uint8_t** rows, int ratio, FingerprintFeatures& features,
                    SingularPoints& singular, ExtractionTrace* trace) {
    return extractFeatures(width, height, rows, ratio, features, singular, trace, nullptr);
}

int extractFeatures(int width, int height, uint8_t** rows, int ratio, FingerprintFeatures& features,
                    SingularPoints& singular, ExtractionTrace* trace, ExtractionThreads* threads) {
    if (threads) threads->wake();  // while the image is scaled and the working images prepared
    const WorkspaceLease<ScalingWorkspace> workspace;
    const int verdict = extractAtEngineScale(width, height, rows, ratio, *workspace, trace, threads);
    handOver(workspace->result, features, singular);
    return verdict;
}

}  // namespace lorix
