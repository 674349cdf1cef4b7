#include "lorix/parts/extraction_capture.h"

#include <cstring>

#include "lorix/parts/features.h"

namespace lorix {

void TemplateCapture::stageDone(const char* stage, TraceView view, int width, int height, uint8_t* const* rows) {
    if (forward_) forward_->stageDone(stage, view, width, height, rows);
    if (!rows || width <= 0 || height <= 0) return;
    if (std::strcmp(stage, "unreliability") == 0) {
        width_ = width;
        height_ = height;
        unreliability_.resize(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            std::memcpy(unreliability_.data() + static_cast<size_t>(y) * width, rows[y], width);
    } else if (std::strcmp(stage, "mask") == 0 && width == width_ && height == height_) {
        int64_t sum = 0, count = 0;
        for (int y = 0; y < height; ++y) {
            const uint8_t* mask = rows[y];
            const uint8_t* u = unreliability_.data() + static_cast<size_t>(y) * width;
            for (int x = 0; x < width; ++x)
                if (!(mask[x] & kBackgroundFlag)) {
                    sum += u[x];
                    ++count;
                }
        }
        meanUnreliability_ = count > 0 ? static_cast<int>(sum / count) : 255;
        unreliability_ = {};
    }
}

void TemplateCapture::extractionDone(int width, int height, uint8_t* const* rows, const ExtractionResult& result) {
    if (forward_) forward_->extractionDone(width, height, rows, result);
    kinds_.assign(result.minutiaKind, result.minutiaKind + result.count);
}

}  // namespace lorix
