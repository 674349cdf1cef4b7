// Feature extraction: the entry that brings an image to the engine scale and back, and the
// driver that runs the stages in their fixed order.
#pragma once

#include <cstdint>

#include "lorix/parts/features.h"

namespace lorix {

class ExtractionThreads;

// How a traced image is best shown.
enum class TraceView {
    Grey,              // grey levels as they are
    OrientationCodes,  // pixel map: orientation code in bits 0..6, 127 none
    BackgroundMask,    // pixel map: bit 7 set on background
    None,              // the stage leaves no image worth showing (rows is nullptr)
};

// Watches an extraction stage by stage, for developers (stage images, timings). An extraction
// without a trace pays nothing for it. The stages report in this order: "normalized",
// "block orientation", "orientation", "unreliability", "singular points", "mask", "smoothed",
// "binary", then with a second enhancement round "reoriented", "extra smoothing planned" and
// "extra smoothed" (adaptive extra smoothing only), "rebinarized"; then "enhanced", "thinned",
// "skeleton", "minutiae detected", and extractionDone.
class ExtractionTrace {
public:
    virtual ~ExtractionTrace() = default;
    // After every stage, with the image it leaves behind (engine scale).
    virtual void stageDone(const char* stage, TraceView view, int width, int height, uint8_t* const* rows) = 0;
    // After minutiae detection, with the candidates before filtering.
    virtual void minutiaeDetected(const ExtractionResult&) {}
    // At the end, with the enhanced image and the compacted result.
    virtual void extractionDone(int, int, uint8_t* const*, const ExtractionResult&) {}
};

// The largest engine-scale image extraction works on; larger ones (a hostile ratio or size) are
// not extracted: the records come back empty and the verdict is LOW.
inline constexpr int kMaxEngineSide = 8192;
inline constexpr int64_t kMaxEnginePixels = int64_t{1} << 25;

struct ScaledSize {
    int width = 0;
    int height = 0;
};

// (width * 100 / ratio, height * 100 / ratio). A ratio of 0 or less means no scaling.
ScaledSize scaledSize(int width, int height, int ratio);

// Nearest-neighbour resampling: destination (x, y) takes source (x * srcWidth / dstWidth,
// y * srcHeight / dstHeight).
void resampleNearest(int srcWidth, int srcHeight, uint8_t* const* src, int dstWidth, int dstHeight, uint8_t** dst);

// The verdict of the mean unreliability of the fingerprint area: 1 (HIGH) when it is below
// qualityThreshold, both taken as unsigned bytes.
int qualityVerdict(int areaUnreliability);

// Extracts the features of a grey image (dark ridges on white) taken at the given scaling ratio
// in percent. features must have room for 1000 minutiae. The caller's image is overwritten with
// the enhanced image. Returns 1 for HIGH image quality, 0 for LOW.
int extractFeatures(int width, int height, uint8_t** rows, int ratio, FingerprintFeatures& features,
                    SingularPoints& singular, ExtractionTrace* trace = nullptr);

// The same extraction of one image on several threads (see extraction_threads.h), for callers
// that wait for one image: the stages that dominate run in bands of rows, the result is the same
// bit for bit. threads may be nullptr (the caller's thread alone). One extraction at a time uses
// a given ExtractionThreads; a second one meanwhile runs on its own thread.
int extractFeatures(int width, int height, uint8_t** rows, int ratio, FingerprintFeatures& features,
                    SingularPoints& singular, ExtractionTrace* trace, ExtractionThreads* threads);

// The driver, on an engine-scale image that it filters in place into the enhanced image.
// Returns the verdict (1 HIGH, 0 LOW).
int runExtraction(int width, int height, uint8_t** rows, ExtractionResult& result, ExtractionTrace* trace = nullptr);
int runExtraction(int width, int height, uint8_t** image, ExtractionResult& result, ExtractionTrace* trace,
                  ExtractionThreads* threads);

}  // namespace lorix
