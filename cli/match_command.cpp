// lorix-cli match A B: the similarity score of two fingerprints, each an image or a template.
#include <cstdio>
#include <string>
#include <vector>

#include "app/engine_hooks.h"
#include "cli/command.h"
#include "cli/fingerprint_source.h"
#include "engine/engine.h"

namespace lorix::cli {
namespace {

constexpr const char* kUsage =
    "Usage: lorix-cli match A B [OPTIONS]\n\n"
    "Compares fingerprint A (the probe) with fingerprint B (the reference) and prints the\n"
    "similarity score and the decision at the settings' threshold. A and B are images (BMP,\n"
    "TIFF, raw .dat), whose features are extracted first, or templates (.ndb, the first record;\n"
    "see extract --template). Exit code 0 for a match, 1 for no match or a file that cannot be\n"
    "read, 2 for wrong usage.\n\n"
    "Options:\n"
    "  --ratio N          image scaling ratio in percent (1..1000); default the settings'\n"
    "  --rotation N       allowed rotation in degrees (0..360); default the settings'\n"
    "  --threshold N      decision threshold; default the settings' similarity threshold\n"
    "  --config FILE      configuration file instead of lorix.cfg here\n"
    "  --help             this text\n";

struct Options {
    std::vector<std::string> files;
    int ratio = 0;
    int rotation = -1;
    int threshold = -1;
    std::string config;
};

int parse(const std::vector<std::string>& args, Options& o) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto number = [&](int low, int high, int& into) {
            if (i + 1 >= args.size() || !parseBoundedInt(args[i + 1], low, high, into)) {
                std::fprintf(stderr, "lorix-cli match: %s takes a whole number %d..%d\n", a.c_str(), low, high);
                return false;
            }
            ++i;
            return true;
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return -1;
        } else if (a == "--ratio") {
            if (!number(1, 1000, o.ratio)) return kExitUsage;
        } else if (a == "--rotation") {
            if (!number(0, 360, o.rotation)) return kExitUsage;
        } else if (a == "--threshold") {
            if (!number(0, 1000000, o.threshold)) return kExitUsage;
        } else if (a == "--config") {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "lorix-cli match: --config needs a value\n");
                return kExitUsage;
            }
            o.config = args[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "lorix-cli match: unknown option '%s'\n", a.c_str());
            return kExitUsage;
        } else {
            o.files.push_back(a);
        }
    }
    if (o.files.size() != 2) {
        std::fprintf(stderr, "lorix-cli match: give two fingerprints (see --help)\n");
        return kExitUsage;
    }
    return kExitOk;
}

int runMatch(const std::vector<std::string>& args) {
    Options o;
    if (const int r = parse(args, o); r != kExitOk) return r < 0 ? kExitOk : r;
    const AppSettings settings = loadToolSettings(o.config);
    const int ratio = o.ratio > 0 ? o.ratio : static_cast<int>(settings.fileImageRatio);
    const int rotation = o.rotation >= 0 ? o.rotation : settings.maxRotation;
    const int threshold = o.threshold >= 0 ? o.threshold : settings.matchThreshold;
    EngineSession engine;
    if (!engine.ready()) {
        std::fprintf(stderr, "lorix-cli match: the engine could not start\n");
        return kExitProblem;
    }
    Fingerprint probe, reference;
    for (auto [path, into] : {std::pair{&o.files[0], &probe}, std::pair{&o.files[1], &reference}}) {
        if (const std::string error = readFingerprint(*path, ratio, *into); !error.empty()) {
            std::fprintf(stderr, "lorix-cli match: %s\n", error.c_str());
            return kExitProblem;
        }
    }
    const EngineHooks hooks = defaultEngineHooks();
    if (!hooks.matchFeatures) {
        std::fprintf(stderr, "lorix-cli match: matching is not part of this build\n");
        return kExitProblem;
    }
    // The matcher turns the reference into the probe's frame: it gets a copy.
    FeaturesBuffer scratch = reference.features;
    const int32_t score = hooks.matchFeatures(*probe.features, *scratch, rotation, threshold, kProbeStateNew);
    if (score < 0) {
        std::fprintf(stderr, "lorix-cli match: the matcher refused these records\n");
        return kExitProblem;
    }
    const bool match = score >= threshold;
    std::printf("Similarity score:\t%d\nThreshold:\t\t%d\nDecision:\t\t%s\n", score, threshold,
                match ? "match" : "no match");
    return match ? kExitOk : kExitProblem;
}

const Registration registration{"match", "Similarity score of two images or templates", &runMatch};

}  // namespace
}  // namespace lorix::cli
