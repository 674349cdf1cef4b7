#include "lorix/identification.h"

#include <cstring>

namespace lorix {

void ProbeMatcher::WorkspaceDeleter::operator()(MatchWorkspace* workspace) const { freeMatchWorkspace(workspace); }

ProbeMatcher::ProbeMatcher(MatchWorkspace* workspace) {
    context_.contextSize = kMatchContextBasic;
    context_.workspace = workspace;
}

ProbeMatcher::~ProbeMatcher() = default;

std::unique_ptr<ProbeMatcher> ProbeMatcher::withOwnWorkspace() {
    MatchWorkspace* workspace = createMatchWorkspace(kDefaultWorkspaceCapacity1, kDefaultWorkspaceCapacity2);
    if (!workspace) return nullptr;
    auto matcher = std::make_unique<ProbeMatcher>(workspace);
    matcher->ownWorkspace_.reset(workspace);
    return matcher;
}

void ProbeMatcher::startProbe(const FingerprintFeatures& probe, int32_t allowedRotation, int32_t threshold) {
    context_.probe = &probe;
    context_.allowedRotation = allowedRotation;
    context_.threshold = threshold;
    newProbe_ = true;
}

int32_t ProbeMatcher::compareRecord(const FingerprintDatabase& database, int32_t index) {
    database.copyRecordFeatures(index, *scratch_);
    return compareScratch();
}

int32_t ProbeMatcher::compare(const FingerprintFeatures& reference) {
    copyFeatures(reference, *scratch_);
    std::memcpy(scratch_->blockMap, reference.blockMap, kBlockMapBytes);
    return compareScratch();
}

int32_t ProbeMatcher::compareScratch() {
    const bool newProbe = newProbe_;
    newProbe_ = false;
    if (other_)
        return other_->matchReference(*context_.probe, *scratch_, context_.allowedRotation, context_.threshold,
                                      newProbe);
    context_.contextSize = kMatchContextBasic;
    context_.reference = &*scratch_;
    context_.probeState = newProbe ? kProbeStateNew : kProbeStateReuse;
    return matchFeatures(context_, nullptr, nullptr);
}

}  // namespace lorix
