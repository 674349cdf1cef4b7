// The engine operations the workflows call, as replaceable functions: the program binds them
// to the engine's extraction, generalization and matcher; tests put in small deterministic
// stand-ins so that whole runs give exact transcripts whatever the engine's numbers.
#pragma once

#include <cstdint>
#include <functional>

#include "lorix/engine.h"

namespace lorix {

class ExtractionTrace;
class FingerprintImage;

struct EngineHooks {
    // Extracts the features of image (enhanced in place) at ratioPercent; 1 HIGH quality,
    // 0 LOW.
    std::function<int32_t(FingerprintImage& image, int ratioPercent, FingerprintFeatures& features,
                          SingularPoints& singular)>
        extractFeatures;
    // The same extraction reporting its stages to trace, for the stage viewer; empty where the
    // operations have no stages to show (extractFeatures then runs untraced).
    std::function<int32_t(FingerprintImage& image, int ratioPercent, FingerprintFeatures& features,
                          SingularPoints& singular, ExtractionTrace& trace)>
        extractTraced;
    // Merges count impressions into merged / mergedSingular; the base impression's index, or
    // -1 when they do not agree well enough.
    std::function<int32_t(const FingerprintFeatures* const* features, const SingularPoints* const* singular, int count,
                          int threshold, FingerprintFeatures& merged, SingularPoints& mergedSingular)>
        generalizeFeatures;
    // The similarity score of probe and reference, a scratch copy that the matcher may turn into
    // the probe's frame. probeState 2 builds the probe's tables, 1 reuses them.
    std::function<int32_t(const FingerprintFeatures& probe, FingerprintFeatures& reference, int allowedRotation,
                          int threshold, int probeState)>
        matchFeatures;
    // matchFeatures is the engine's own matcher: identification may then compare large
    // databases on parallel workers (the outcome stays that of the serial search).
    bool matcherIsEngine = false;
};

// How many cores one extraction uses: All where an operator waits for one image (the window,
// the scanners), One in batches that run an image per thread or one after another.
enum class ExtractionCores { All, One };

// The engine's own operations, where this build has them.
EngineHooks defaultEngineHooks(ExtractionCores cores = ExtractionCores::All);

}  // namespace lorix
