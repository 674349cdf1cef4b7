#include "lorix/extraction.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/extraction/binarization/binarization.h"
#include "engine/extraction/orientation/block_orientation.h"
#include "lorix/extraction_threads.h"
#include "engine/extraction/threads/extraction_workspace.h"
#include "engine/core/byte_image.h"
#include "lorix/engine_params.h"
#include "engine/extraction/image_filters/image_filters.h"
#include "engine/extraction/minutiae/minutiae_detection.h"
#include "engine/extraction/minutiae/minutiae_filtering.h"
#include "engine/extraction/orientation/pixel_orientation.h"
#include "engine/extraction/reorientation/reorientation.h"
#include "engine/extraction/ridge_smoothing/ridge_smoothing.h"
#include "engine/extraction/segmentation/segmentation.h"
#include "engine/extraction/singular_points/singular_points.h"
#include "engine/extraction/skeleton/skeleton_repair.h"
#include "engine/extraction/thinning/thinning.h"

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

// The block map of the features: the top-left 30 x 30 blocks, 255 elsewhere.
void storeBlockMap(int columns, int rows, uint8_t** blockCodes, ExtractionResult& result) {
    std::memset(result.blockMap, kBackgroundBlock, sizeof result.blockMap);
    result.blockMapSize = std::min(std::max(rows, columns), kBlockMapSide);
    for (int r = 0; r < std::min(rows, kBlockMapSide); ++r)
        std::memcpy(result.blockMap + r * kBlockMapSide, blockCodes[r], std::min(columns, kBlockMapSide));
}

// Forwards stage images to an optional trace.
struct Tracer {
    ExtractionTrace* trace;
    int width, height;
    void operator()(const char* stage, TraceView view, uint8_t** rows) const {
        if (trace) trace->stageDone(stage, view, width, height, rows);
    }
};

void binarize(int width, int height, uint8_t** image, uint8_t** aux, uint8_t** pix, bool densityReady,
              ExtractionThreads* threads) {
    const EngineParams& p = currentEngineParams();
    if (!p.adaptiveBinarization) {
        binarizeFixed(width, height, image, p.mediumWindowRadius, threads);
        return;
    }
    if (densityReady)
        binarizeAdaptive(width, height, image, aux, threads);
    else  // two-means binarisation, transition density and its box mean, adaptive thresholds
        binarizeAdaptiveChain(width, height, image, aux, pix, kDensityRadius, threads);
}

}  // namespace

ScaledSize scaledSize(int width, int height, int ratio) {
    if (ratio <= 0) ratio = 100;
    return {static_cast<int>(int64_t{width} * 100 / ratio), static_cast<int>(int64_t{height} * 100 / ratio)};
}

void resampleNearest(int srcWidth, int srcHeight, uint8_t* const* src, int dstWidth, int dstHeight,
                     uint8_t** dst) {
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

int runExtraction(int width, int height, uint8_t** rows, ExtractionResult& result, ExtractionTrace* trace,
                  ExtractionThreads* threads) {
    clearResult(result);
    if (!workable(width, height)) return 0;
    const EngineParams& p = currentEngineParams();
    const Tracer traced{trace, width, height};
    uint8_t** image = rows;

    // 1. Working images.
    const WorkspaceLease<DriverWorkspace> workspace;
    uint8_t** aux = workspace->aux.prepare(width, height);
    uint8_t** pix = workspace->pix.prepare(width, height);
    if (!aux || !pix) return 0;
    uint8_t** inputCopy = nullptr;
    if (p.checkMinutiaPatches) {
        inputCopy = workspace->inputCopy.prepare(width, height);
        if (!inputCopy) return 0;
        copyImage(width, height, image, inputCopy);
    }
    // 2 to 4. Contrast normalisation.
    smooth3x3(width, height, image, threads);
    boxMeanInto(width, height, image, aux, kNormalizationRadius, threads);
    stretchContrast(width, height, image, aux, kNormalizationRadius, threads);
    smooth3x3Twice(width, height, aux, threads);
    traced("normalized", TraceView::Grey, aux);
    // 5 to 7. Block orientation map and singular-point candidates.
    SingularPointList candidates, singular;
    {
        const int columns = width / kBlockSize, blockRows = height / kBlockSize;
        uint8_t** blockCodes = workspace->blockCodes.prepare(columns, blockRows);
        uint8_t** blockUnreliability = workspace->blockUnreliability.prepare(columns, blockRows);
        if (!blockCodes || !blockUnreliability) return 0;
        estimateBlockOrientation(width, height, aux, columns, blockRows, blockCodes, blockUnreliability, threads);
        cleanBlockMap(columns, blockRows, blockCodes, blockUnreliability);
        storeBlockMap(columns, blockRows, blockCodes, result);
        findSingularCandidates(columns, blockRows, blockCodes, candidates);
    }
    traced("block orientation", TraceView::None, nullptr);
    // 8 to 10. Pixel orientation, singular points, segmentation.
    estimatePixelOrientation(width, height, aux, pix, kPixelOrientationRadius, threads);
    traced("orientation", TraceView::OrientationCodes, pix);
    traced("unreliability", TraceView::Grey, aux);
    refineSingularPoints(width, height, pix, candidates, singular);
    copySingularPoints(singular, result);
    traced("singular points", TraceView::None, nullptr);
    const int m = segmentFingerprint(width, height, pix, aux, singular, kSegmentationRadius, threads);
    traced("mask", TraceView::BackgroundMask, pix);
    // 11 and 12. Smoothing along the ridges, binarisation.
    smoothAlongRidges(width, height, image, pix, threads);
    traced("smoothed", TraceView::Grey, image);
    binarize(width, height, image, aux, pix, false, threads);
    traced("binary", TraceView::Grey, image);
    // 13. The second enhancement round and binarisation.
    const bool extraSmoothing = p.baseExtraSmoothing + p.extraSmoothingScale != 0;
    if (p.smoothingPasses + p.baseExtraSmoothing + p.extraSmoothingScale != 0) {
        if (p.smoothingPasses != 0) reorientAndSmooth(width, height, image, kReorientationRadius, threads);
        traced("reoriented", TraceView::Grey, image);
        if (extraSmoothing) {
            planExtraSmoothing(width, height, image, pix, aux, singular, kReorientationRadius, threads);
            traced("extra smoothing planned", TraceView::OrientationCodes, pix);
            applyExtraSmoothing(width, height, image, pix, aux, threads);
            traced("extra smoothed", TraceView::Grey, image);
        }
        binarize(width, height, image, aux, pix, true, threads);
        traced("rebinarized", TraceView::Grey, image);
    }
    // 14 to 17. The enhanced image and its statistic.
    majority3x3(width, height, image, aux, threads);
    whitenBackground(width, height, image, pix, threads);
    traced("enhanced", TraceView::Grey, image);
    result.unsaturatedShare = static_cast<uint8_t>(measureUnsaturatedShare(width, height, aux, pix, threads));
    // 18 to 21. Skeleton, repair, minutiae.
    thinRidges(width, height, aux, threads);
    traced("thinned", TraceView::Grey, aux);
    bridgeRidgeGaps(width, height, aux, pix);
    cleanSkeleton(width, height, aux, pix);
    traced("skeleton", TraceView::Grey, aux);
    detectMinutiae(width, height, aux, pix, result);
    if (trace) trace->minutiaeDetected(result);
    traced("minutiae detected", TraceView::None, nullptr);
    filterMinutiae(width, height, inputCopy, pix, result, m);
    compactMinutiae(result);
    if (trace) trace->extractionDone(width, height, image, result);
    // 22 and 23. The working images stay with the thread for its next extraction; the verdict.
    return qualityVerdict(m);
}

int qualityVerdict(int m) {
    return static_cast<uint8_t>(m) < currentEngineParams().qualityThreshold ? 1 : 0;
}

int extractFeatures(int width, int height, uint8_t** rows, int ratio, FingerprintFeatures& features,
                    SingularPoints& singular, ExtractionTrace* trace) {
    return extractFeatures(width, height, rows, ratio, features, singular, trace, nullptr);
}

int extractFeatures(int width, int height, uint8_t** rows, int ratio, FingerprintFeatures& features,
                    SingularPoints& singular, ExtractionTrace* trace, ExtractionThreads* threads) {
    if (threads) threads->wake();  // while the image is scaled and the working images prepared
    const WorkspaceLease<ScalingWorkspace> workspace;
    ExtractionResult* result = &workspace->result;
    const ScaledSize scaled = scaledSize(width, height, ratio);
    int verdict = 0;
    if (workable(scaled.width, scaled.height) && width > 0 && height > 0) {
        uint8_t** image = workspace->scaled.prepare(scaled.width, scaled.height);
        if (image) {
            resampleNearest(width, height, rows, scaled.width, scaled.height, image);
            verdict = runExtraction(scaled.width, scaled.height, image, *result, trace, threads);
            resampleNearest(scaled.width, scaled.height, image, width, height, rows);
        } else {
            clearResult(*result);
        }
    } else {
        clearResult(*result);
    }
    features.minutiaCount = result->count;
    std::copy_n(result->x, result->count, features.minutiaX);
    std::copy_n(result->y, result->count, features.minutiaY);
    std::copy_n(result->direction, result->count, features.minutiaDirection);
    std::copy_n(result->curvature, result->count, features.minutiaCurvature);
    features.blockMapSize = result->blockMapSize;
    std::memcpy(features.blockMap, result->blockMap, kBlockMapBytes);
    singular.singularCount = result->singularCount;
    std::copy_n(result->singularX, result->singularCount, singular.singularX);
    std::copy_n(result->singularY, result->singularCount, singular.singularY);
    std::copy_n(result->singularDirection, result->singularCount, singular.singularDirection);
    std::copy_n(result->singularType, result->singularCount, singular.singularType);
    singular.unsaturatedShare = result->unsaturatedShare;
    return verdict;
}

}  // namespace lorix
