// The first pass finds its window of reference pairs from the rel1 buckets instead of stepping
// through every pair; candidates and rotation votes must stay those of the plain walk.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "engine/matching/matching_fixtures.h"

namespace lorix {
namespace {

using namespace lorix::testing;

struct Walk {
    std::vector<std::tuple<int, int, int>> candidates;  // J, reference pair, probe pair
    std::vector<int> histogram = std::vector<int>(kRotationBins, 0);
};

int circular(int a, int b) {
    const int d = std::abs(a - b);
    return d > 128 ? 256 - d : d;
}

// The pass as a plain walk with its sliding start, over the tables left in the workspace.
Walk plainFirstPass(const MatchWorkspace& ws, const FingerprintFeatures& probe, const FingerprintFeatures& reference,
                    const EngineParams& params) {
    const MatcherArrays& a = ws.matcher;
    const auto& P = a.probeColumns;
    const auto& R = a.referenceColumns;
    const int count = a.referencePairCount;
    const int dt = params.matchDistanceTolerance, at = params.matchAngleTolerance;
    Walk walk;
    int w = 0;
    for (int p = 0; p < a.probePairCount; ++p) {
        bool matched = false;
        const int rowStart = w;
        for (int r = w; r < count; ++r) {
            const int l = circular(P.rel1[p], R.rel1[r]);
            int j = 0;
            if (l >= at) {
                if (matched) break;
                w = r;
            } else {
                matched = true;
                const int m = std::abs(P.length[p] - R.length[r]);
                const int n = circular(P.rel2[p], R.rel2[r]);
                if (m < dt && n < at) {
                    j = std::max((dt + at) * 600 / 1000 - approxDistance3(m, l, n), 0);
                    if (j > 0 && params.useCurvatureWeighting == 1) {
                        const int* pc = probe.minutiaCurvature;
                        const int* rc = reference.minutiaCurvature;
                        const int g1 =
                            std::max(params.curvatureWeightRange - std::abs(pc[P.first[p]] - rc[R.first[r]]), 0);
                        const int g2 =
                            std::max(params.curvatureWeightRange - std::abs(pc[P.second[p]] - rc[R.second[r]]), 0);
                        j = g1 * g2 * j / params.curvatureWeightDivisor;
                    }
                }
                if (j > 0) {
                    walk.candidates.emplace_back(j, r, p);
                    auto bin = [](int d) { return d < 0 ? d + 256 : d; };
                    const int* rd = reference.minutiaDirection;  // turn units by now
                    walk.histogram[bin(a.probeDirections[P.first[p]] - rd[R.first[r]])] += j;
                    walk.histogram[bin(a.probeDirections[P.second[p]] - rd[R.second[r]])] += j;
                }
                if (std::abs(P.rel1[p] - R.rel1[r]) > 256 - at) w = 0;
            }
            if (r == count - 1 && !matched) w = rowStart;
        }
    }
    return walk;
}

TEST(MatcherFirstPass, SameAsThePlainWalk) {
    struct Case {
        const char* name;
        int probeMinutiae;
        int referenceMinutiae;
        int level;
        int angleTolerance;  // 0: default
        bool turned;
    };
    const Case cases[] = {
        {"turned copy", 45, 45, 4, 0, true},
        {"stranger", 50, 50, 4, 0, false},
        {"sparse reference leaves rows without inside pairs", 50, 6, 4, 0, false},
        {"quality level", 60, 60, 0, 0, true},
        {"narrow angle tolerance", 40, 40, 4, 2, false},
        {"wide angle tolerance", 40, 40, 4, 40, true},
        {"every pair inside the rel1 tolerance", 30, 30, 0, 200, true},
    };
    auto ws = newWorkspace();
    for (const Case& c : cases) {
        EngineParams saved;
        getEngineParams(saved);
        EngineParams params = saved;
        params.matchingLevel = c.level;
        setEngineParams(params);
        getEngineParams(params);
        params.matchingLevel = -1;
        params.symmetricMatching = 0;
        if (c.angleTolerance) params.matchAngleTolerance = c.angleTolerance;
        setEngineParams(params);
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            auto probe = scatteredRecord(c.probeMinutiae, seed);
            auto reference = c.turned ? turnedRecord(**probe, static_cast<int>(seed * 37 % 60) - 30, 150, 150, 4, -6)
                                      : scatteredRecord(c.referenceMinutiae, seed + 50);
            MatchContext ctx;
            ctx.probe = &**probe;
            ctx.reference = &**reference;
            ctx.workspace = ws.get();
            ctx.threshold = 1 << 30;  // stop right after the first pass
            ASSERT_EQ(matchFeatures(ctx, nullptr, nullptr), 0);
            const Walk expected = plainFirstPass(*ws, **probe, **reference, params);
            const auto* list = reinterpret_cast<const MatchCandidate*>(ws->byteBuffer);
            std::vector<std::tuple<int, int, int>> found;
            for (int i = 0; i < ws->matcher.candidateCount; ++i)
                found.emplace_back(list[i].similarity, list[i].referencePair, list[i].probePair);
            EXPECT_EQ(found, expected.candidates) << c.name << " seed " << seed;
            const std::vector<int> histogram(ws->matcher.rotationHistogram,
                                             ws->matcher.rotationHistogram + kRotationBins);
            EXPECT_EQ(histogram, expected.histogram) << c.name << " seed " << seed;
        }
        setEngineParams(saved);
    }
}

}  // namespace
}  // namespace lorix
