// The engine operations bound for the program.
#include "app/core/engine_hooks.h"

#include "lorix/engine.h"
#include "lorix/images.h"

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

// The program's threads for one image, started on first use and kept.
ExtractionThreads* imageThreads(ExtractionCores cores) {
    if (cores == ExtractionCores::One) return nullptr;
    static ExtractionThreads threads(availableCores());
    return &threads;
}

int32_t engineExtract(FingerprintImage& image, int ratioPercent, FingerprintFeatures& features,
                      SingularPoints& singular, ExtractionCores cores) {
    return extractFeatures(image.width(), image.height(), image.rowPointers(), ratioPercent, features, singular,
                           nullptr, imageThreads(cores));
}

int32_t engineExtractTraced(FingerprintImage& image, int ratioPercent, FingerprintFeatures& features,
                            SingularPoints& singular, ExtractionTrace& trace, ExtractionCores cores) {
    return extractFeatures(image.width(), image.height(), image.rowPointers(), ratioPercent, features, singular, &trace,
                           imageThreads(cores));
}

int32_t engineGeneralize(const FingerprintFeatures* const* features, const SingularPoints* const* singular, int count,
                         int threshold, FingerprintFeatures& merged, SingularPoints& mergedSingular) {
    if (count != kGeneralizationImpressions) return -1;
    const FingerprintFeatures* impressions[kGeneralizationImpressions] = {features[0], features[1], features[2]};
    const SingularPoints* points[kGeneralizationImpressions] = {singular[0], singular[1], singular[2]};
    return generalizeFeatures(impressions, points, count, threshold, merged, mergedSingular);
}

}  // namespace

EngineHooks defaultEngineHooks(ExtractionCores cores) {
    EngineHooks hooks;
    hooks.extractFeatures = [cores](FingerprintImage& image, int ratioPercent, FingerprintFeatures& features,
                                    SingularPoints& singular) {
        return engineExtract(image, ratioPercent, features, singular, cores);
    };
    hooks.extractTraced = [cores](FingerprintImage& image, int ratioPercent, FingerprintFeatures& features,
                                  SingularPoints& singular, ExtractionTrace& trace) {
        return engineExtractTraced(image, ratioPercent, features, singular, trace, cores);
    };
    hooks.generalizeFeatures = engineGeneralize;
    hooks.matchFeatures = engineMatch;
    hooks.matcherIsEngine = true;
    return hooks;
}

}  // namespace lorix
