#include "python/engine_access.h"

#include <memory>

#include "python/errors.h"

namespace lorix::python {

namespace {

std::shared_mutex paramsMutex;

bool levelsAreCurrent(std::optional<int> extractionLevel, std::optional<int> matchingLevel) {
    const EngineParams& p = currentEngineParams();
    return (!extractionLevel || *extractionLevel == p.extractionLevel) &&
           (!matchingLevel || *matchingLevel == p.matchingLevel);
}

struct WorkspaceDeleter {
    void operator()(MatchWorkspace* ws) const { freeMatchWorkspace(ws); }
};

}  // namespace

EngineCall::EngineCall(std::optional<int> extractionLevel, std::optional<int> matchingLevel) : shared_(paramsMutex) {
    if (levelsAreCurrent(extractionLevel, matchingLevel)) return;
    shared_.unlock();
    exclusive_ = std::unique_lock(paramsMutex);
    getEngineParams(saved_);
    EngineParams asked = saved_;
    if (extractionLevel) asked.extractionLevel = *extractionLevel;
    if (matchingLevel) asked.matchingLevel = *matchingLevel;
    setEngineParams(asked);
}

EngineCall::~EngineCall() {
    if (exclusive_) setEngineParams(saved_);
}

MatchWorkspace& threadWorkspace() {
    thread_local std::unique_ptr<MatchWorkspace, WorkspaceDeleter> workspace(
        createMatchWorkspace(kDefaultWorkspaceCapacity1, kDefaultWorkspaceCapacity2));
    if (!workspace) throw EngineError("out of memory for the matcher's workspace");
    return *workspace;
}

}  // namespace lorix::python
