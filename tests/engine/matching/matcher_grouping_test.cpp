// The final scoring finds its groups as connected parts of the graph of pairs; the total must be
// that of growing each group by sweeps over the verified candidates, whatever their number.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "engine/matching/matching_fixtures.h"

namespace lorix {
namespace {

using namespace lorix::testing;

struct Verified {
    int similarity, probePair, referencePair;
};

// Groups grown by repeated sweeps, scored member by member.
int64_t sweptTotal(const std::vector<Verified>& candidates) {
    std::vector<int> group(candidates.size(), -1);
    int64_t total = 0;
    for (size_t seed = 0; seed < candidates.size(); ++seed) {
        if (group[seed] >= 0) continue;
        group[seed] = static_cast<int>(seed);
        std::vector<size_t> members{seed};
        for (bool joined = true; joined;) {
            joined = false;
            for (size_t c = 0; c < candidates.size(); ++c) {
                if (group[c] >= 0) continue;
                for (size_t m : members)
                    if (candidates[c].probePair == candidates[m].probePair ||
                        candidates[c].referencePair == candidates[m].referencePair) {
                        group[c] = static_cast<int>(seed);
                        members.push_back(c);
                        joined = true;
                        break;
                    }
            }
        }
        int best = 0;
        std::set<int> probes, references;
        for (size_t m : members) {
            best = std::max(best, candidates[m].similarity);
            probes.insert(candidates[m].probePair);
            references.insert(candidates[m].referencePair);
        }
        if (members.size() <= 3) {
            total += best;
            continue;
        }
        const bool byReference = probes.size() > references.size();
        for (int value : byReference ? references : probes) {
            int bestOfValue = 0;
            for (size_t m : members) {
                const int key = byReference ? candidates[m].referencePair : candidates[m].probePair;
                if (key == value) bestOfValue = std::max(bestOfValue, candidates[m].similarity);
            }
            total += bestOfValue;
        }
    }
    return total;
}

std::unique_ptr<FeaturesBuffer> clustered(int count, int spread, uint32_t seed) {
    auto record = std::make_unique<FeaturesBuffer>();
    FingerprintFeatures& f = **record;
    Lcg random(seed);
    f.minutiaCount = count;
    for (int i = 0; i < count; ++i) {
        const int cluster = i % 3;
        f.minutiaX[i] = 100 + 60 * cluster + random.below(spread);
        f.minutiaY[i] = 120 + 25 * (cluster == 1) + random.below(spread);
        f.minutiaDirection[i] = 90 * cluster + random.below(8);
        f.minutiaCurvature[i] = random.below(5);
    }
    fillSmoothBlockMap(f, 20);
    return record;
}

// A record with near twins of some of its minutiae: the twins give small groups of every shape.
std::unique_ptr<FeaturesBuffer> withTwins(const FingerprintFeatures& source, uint32_t seed, int twins) {
    auto record = copyOf(source);
    FingerprintFeatures& f = **record;
    Lcg random(seed);
    for (int t = 0; t < twins; ++t) {
        const int of = random.below(source.minutiaCount);
        const int i = f.minutiaCount++;
        f.minutiaX[i] = source.minutiaX[of] + random.below(9) - 4;
        f.minutiaY[i] = source.minutiaY[of] + random.below(9) - 4;
        f.minutiaDirection[i] = (source.minutiaDirection[of] + random.below(9) + 356) % 360;
        f.minutiaCurvature[i] = source.minutiaCurvature[of] + random.below(12);
    }
    return record;
}

TEST(MatcherGrouping, SameTotalAsSweepingGroups) {
    ScopedParams noMaps([](EngineParams& p) {
        p.matchingLevel = -1;
        p.useBlockMapComparison = 0;  // the score is the normalised total itself
        p.useSecondPass = 1;
        p.symmetricMatching = 0;
    });
    EngineParams params;
    getEngineParams(params);
    auto ws = newWorkspace();
    struct Case {
        const char* name;
        std::unique_ptr<FeaturesBuffer> probe;
        std::unique_ptr<FeaturesBuffer> reference;
    };
    std::vector<Case> cases;
    cases.push_back({"turned copy", scatteredRecord(45, 41), nullptr});
    cases.back().reference = turnedRecord(**cases.back().probe, 9, 150, 150, 4, 4);
    cases.push_back({"tight clusters make large groups", clustered(12, 6, 42), clustered(12, 6, 43)});
    cases.push_back({"loose clusters", clustered(18, 20, 44), clustered(18, 20, 45)});
    cases.push_back({"stranger", scatteredRecord(45, 46), scatteredRecord(45, 47)});
    for (uint32_t seed = 0; seed < 8; ++seed) {
        auto base = scatteredRecord(30, 60 + seed, 200, 220);
        auto turned = turnedRecord(**base, static_cast<int>(seed) - 4, 150, 150, 3, -2);
        cases.push_back({"near twins", withTwins(**base, 70 + seed, 12), withTwins(**turned, 80 + seed, 12)});
    }
    size_t largest = 0;
    for (Case& c : cases) {
        auto reference = copyOf(**c.reference);
        MatchContext ctx;
        ctx.probe = &**c.probe;
        ctx.reference = &**reference;
        ctx.workspace = ws.get();
        const int score = matchFeatures(ctx, nullptr, nullptr);
        const MatcherArrays& a = ws->matcher;
        const auto* list = reinterpret_cast<const MatchCandidate*>(ws->byteBuffer);
        std::vector<Verified> verified;
        for (int i = 0; i < a.verifiedCount; ++i) {
            const MatchCandidate& m = list[ws->indexList[i]];
            verified.push_back({m.similarity, m.probePair, m.referencePair});
        }
        largest = std::max(largest, verified.size());
        const int64_t total = sweptTotal(verified);
        const int pairs = a.probePairCount;
        const int64_t expected =
            pairs > params.scoreNormalizationCount ? total * params.scoreNormalizationFactor / pairs : 2 * total;
        EXPECT_EQ(score, expected) << c.name;
    }
    EXPECT_GT(largest, 300u) << "some case must hold groups far beyond 255 candidates";
}

}  // namespace
}  // namespace lorix
