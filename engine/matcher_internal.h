// The matcher's steps, shared by its source files. Not part of the engine's interface.
#pragma once

#include <cstdint>

#include "engine/engine_params.h"
#include "engine/matcher.h"

namespace lorix::matching {

inline constexpr int kTurn = 256;
inline constexpr int kReferenceNodeBase = kMaxProbePairs;  // group node of reference pair 0

// Degrees 0..359 to turn units 0..254 and back.
inline int toTurnUnits(int degrees) { return degrees * 70834 / 100000; }
inline int toDegrees(int turnUnits) { return turnUnits * 100000 / 70834; }

// |a - b| on the circle of 256 turn units.
inline int circularDifference(int a, int b) {
    const int d = a > b ? a - b : b - a;
    return d > 128 ? kTurn - d : d;
}

// Everything one one-way comparison works with.
struct OneWay {
    MatchContext& ctx;
    MatchWorkspace& ws;
    MatcherArrays& arrays;
    const EngineParams& params;
    const FingerprintFeatures& probe;
    FingerprintFeatures& reference;
    bool extended = false;
    PairTable probePairs;
    PairTable referencePairs;
    int cx = 0;  // rotation centre
    int cy = 0;
    bool referenceCoreOn = false;
    int candidateCount = 0;
    int indexCount = 0;

    OneWay(MatchContext& context, MatchWorkspace& workspace, const EngineParams& engineParams)
        : ctx(context),
          ws(workspace),
          arrays(workspace.matcher),
          params(engineParams),
          probe(*context.probe),
          reference(*context.reference),
          extended(context.contextSize == kMatchContextExtended) {}

    MatchCandidate* candidates() const { return reinterpret_cast<MatchCandidate*>(ws.byteBuffer); }
};

// One one-way comparison whatever the symmetric mode of the parameters says (matcher.cpp).
int32_t matchOneWay(MatchContext& ctx, const SingularPoints* probeSingular, const SingularPoints* referenceSingular);

// Pair tables (pair_tables.cpp).
void buildProbeTables(OneWay& run, const SingularPoints* probeSingular);
void buildReferenceTables(OneWay& run, const SingularPoints* referenceSingular);

// Passes (matcher_passes.cpp). Both answer the running total, or -1 when a list cannot grow.
int64_t runRotationPass(OneWay& run);
int64_t runShiftPass(OneWay& run);

// Verification and final scoring (matcher_scoring.cpp): the total before normalisation.
int64_t verifyAndScore(OneWay& run);

}  // namespace lorix::matching
