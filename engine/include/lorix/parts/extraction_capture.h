// An extraction trace that keeps what a template needs beyond the features: the kind of every
// minutia and the mean unreliability of the fingerprint area behind the verdict. It sums the
// unreliability map left by pixel orientation over the pixels that segmentation keeps, which is
// how the verdict's value is formed. It passes every report on to a further trace when given one.
#pragma once

#include <cstdint>
#include <vector>

#include "lorix/parts/extraction.h"

namespace lorix {

class TemplateCapture : public ExtractionTrace {
public:
    explicit TemplateCapture(ExtractionTrace* forward = nullptr) : forward_(forward) {}
    void stageDone(const char* stage, TraceView view, int width, int height, uint8_t* const* rows) override;
    void extractionDone(int width, int height, uint8_t* const* rows, const ExtractionResult& result) override;

    // Per minutia of the features, kRidgeEnding or kBifurcation (empty before an extraction).
    const std::vector<int32_t>& minutiaKinds() const { return kinds_; }
    // 0..255, or -1 when the extraction did not get as far as segmentation.
    int meanUnreliability() const { return meanUnreliability_; }

private:
    ExtractionTrace* forward_;
    std::vector<uint8_t> unreliability_;
    int width_ = 0;
    int height_ = 0;
    std::vector<int32_t> kinds_;
    int meanUnreliability_ = -1;
};

}  // namespace lorix
