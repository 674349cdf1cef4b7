// Keeps the stage images and times of the last extraction, for the window's stage viewer and
// lorix-cli extract --stages. It is the engine's ExtractionTrace: an extraction fills it when it
// is handed one, so seeing the stages costs no second extraction.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lorix/engine.h"

namespace lorix {

// One stage as the engine left it, at the engine scale.
struct TracedStage {
    std::string name;
    TraceView view = TraceView::None;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // rows top first; empty for TraceView::None and images not kept
    double milliseconds = 0;      // the stage's own time, the copying of earlier images left out
};

// Stage images larger than this (at the engine scale) are not kept: their stages are listed
// with their times only, so that a huge picture cannot make the keeper hold gigabytes.
inline constexpr int64_t kMaxKeptStagePixels = int64_t{1} << 22;

// The name of the stage added after the engine's own: the minutiae that filtering kept, over the
// enhanced image.
inline constexpr const char* kFinalMinutiaeStage = "minutiae";

class StageTraceKeeper final : public ExtractionTrace {
public:
    StageTraceKeeper();
    ~StageTraceKeeper() override;

    // While off the keeper records nothing and holds nothing: switching off drops the stages.
    void setRecording(bool on);
    bool recording() const { return recording_; }

    // A new extraction starts: what was kept goes, the clock starts.
    void begin();
    // Forgets the stages (an extraction ran without the keeper, so they are no longer the
    // current picture's).
    void drop();

    // The stages in pipeline order; the final minutiae stage last once the extraction is done.
    const std::vector<TracedStage>& stages() const { return stages_; }
    bool complete() const { return final_ != nullptr; }
    // The candidates before filtering and the final result; nullptr until the extraction got there.
    const ExtractionResult* detected() const { return detected_.get(); }
    const ExtractionResult* result() const { return final_.get(); }
    // Counts the extractions begun, so that viewers see when the stages changed.
    uint64_t generation() const { return generation_; }
    // The index of the stage named name, or -1.
    int find(const std::string& name) const;
    // Whether any stage image was kept (none are for pictures beyond kMaxKeptStagePixels).
    bool hasImages() const;

    void stageDone(const char* stage, TraceView view, int width, int height, uint8_t* const* rows) override;
    void minutiaeDetected(const ExtractionResult& result) override;
    void extractionDone(int width, int height, uint8_t* const* enhanced, const ExtractionResult& result) override;

private:
    using Clock = std::chrono::steady_clock;
    TracedStage& add(const char* stage, TraceView view, int width, int height, uint8_t* const* rows);

    bool recording_ = false;
    uint64_t generation_ = 0;
    Clock::time_point stageStart_{};
    std::vector<TracedStage> stages_;
    std::unique_ptr<ExtractionResult> detected_;
    std::unique_ptr<ExtractionResult> final_;
};

}  // namespace lorix
