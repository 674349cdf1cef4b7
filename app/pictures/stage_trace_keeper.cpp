#include "app/pictures/stage_trace_keeper.h"

#include <cstring>

namespace lorix {

StageTraceKeeper::StageTraceKeeper() = default;
StageTraceKeeper::~StageTraceKeeper() = default;

void StageTraceKeeper::setRecording(bool on) {
    recording_ = on;
    if (!on) drop();
}

void StageTraceKeeper::drop() {
    stages_.clear();
    stages_.shrink_to_fit();
    detected_.reset();
    final_.reset();
    ++generation_;
}

void StageTraceKeeper::begin() {
    drop();
    stageStart_ = Clock::now();
}

int StageTraceKeeper::find(const std::string& name) const {
    for (size_t i = 0; i < stages_.size(); ++i)
        if (stages_[i].name == name) return static_cast<int>(i);
    return -1;
}

bool StageTraceKeeper::hasImages() const {
    for (const TracedStage& s : stages_)
        if (!s.pixels.empty()) return true;
    return false;
}

TracedStage& StageTraceKeeper::add(const char* stage, TraceView view, int width, int height, uint8_t* const* rows) {
    const Clock::time_point done = Clock::now();
    TracedStage& s = stages_.emplace_back();
    s.name = stage;
    s.view = rows ? view : TraceView::None;
    s.milliseconds = std::chrono::duration<double, std::milli>(done - stageStart_).count();
    if (rows && width > 0 && height > 0 && int64_t{width} * height <= kMaxKeptStagePixels) {
        s.width = width;
        s.height = height;
        s.pixels.resize(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y) std::memcpy(&s.pixels[size_t(y) * size_t(width)], rows[y], size_t(width));
    } else {
        s.view = TraceView::None;
    }
    return s;
}

void StageTraceKeeper::stageDone(const char* stage, TraceView view, int width, int height, uint8_t* const* rows) {
    if (!recording_) return;
    add(stage, view, width, height, rows);
    stageStart_ = Clock::now();  // the copy is the keeper's time, not the stage's
}

void StageTraceKeeper::minutiaeDetected(const ExtractionResult& result) {
    if (!recording_) return;
    const Clock::time_point start = Clock::now();
    detected_ = std::make_unique<ExtractionResult>(result);
    stageStart_ += Clock::now() - start;  // the copy is not the detection's time
}

void StageTraceKeeper::extractionDone(int width, int height, uint8_t* const* enhanced, const ExtractionResult& result) {
    if (!recording_) return;
    final_ = std::make_unique<ExtractionResult>(result);
    add(kFinalMinutiaeStage, TraceView::Grey, width, height, enhanced);
}

}  // namespace lorix
