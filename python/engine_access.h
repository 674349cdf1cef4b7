// How the module shares the engine between Python threads. The engine keeps one process-wide
// parameter set, read by every extraction and matching: calls that run at the current levels
// share it and run in parallel; a call that asks for another level has the engine to itself
// while it runs, then puts the parameters back. Each thread matches on a workspace of its own.
#pragma once

#include <mutex>
#include <optional>
#include <shared_mutex>

#include "lorix/engine.h"

namespace lorix::python {

// Held for the whole of one engine call, with the GIL released.
class EngineCall {
public:
    EngineCall(std::optional<int> extractionLevel, std::optional<int> matchingLevel);
    ~EngineCall();
    EngineCall(const EngineCall&) = delete;
    EngineCall& operator=(const EngineCall&) = delete;

private:
    std::shared_lock<std::shared_mutex> shared_;
    std::unique_lock<std::shared_mutex> exclusive_;
    EngineParams saved_;
};

// The calling thread's matcher workspace, made on its first match.
MatchWorkspace& threadWorkspace();

}  // namespace lorix::python
