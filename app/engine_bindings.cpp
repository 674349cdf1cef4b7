// The engine operations bound for the program.
#include "app/engine_hooks.h"

#include "engine/matcher.h"

namespace lorix {

namespace {

int32_t engineMatch(const FingerprintFeatures& probe, FingerprintFeatures& reference, int allowedRotation,
                    int threshold, int probeState) {
    MatchContext context;
    context.contextSize = kMatchContextBasic;
    context.probe = &probe;
    context.reference = &reference;
    context.allowedRotation = allowedRotation;
    context.threshold = threshold;
    context.probeState = probeState;
    return matchFeatures(context, nullptr, nullptr);
}

}  // namespace

EngineHooks defaultEngineHooks() {
    EngineHooks hooks;
    hooks.matchFeatures = engineMatch;
    hooks.matcherIsEngine = true;
    return hooks;
}

}  // namespace lorix
