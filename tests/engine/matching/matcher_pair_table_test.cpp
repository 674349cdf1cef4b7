// The matcher builds its pair tables by counting lengths instead of walking every whole length;
// the tables must stay those of the plain walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "engine/matching/fast_distance.h"
#include "engine/matching/matching_fixtures.h"

namespace lorix {
namespace {

using namespace lorix::testing;

struct Pair {
    int length, heading, rel1, rel2, first, second;
    bool operator==(const Pair&) const = default;
};

int turn(int degrees) { return degrees * 70834 / 100000; }

Pair makePair(const FingerprintFeatures& f, int a, int b) {
    const int heading = turn(directionBetween(f.minutiaX[a], f.minutiaY[a], f.minutiaX[b], f.minutiaY[b]));
    auto rel = [&](int i) {
        const int r = heading - turn(f.minutiaDirection[i]);
        return r < 0 ? r + 256 : r;
    };
    return Pair{approxDistance(std::abs(f.minutiaX[a] - f.minutiaX[b]), std::abs(f.minutiaY[a] - f.minutiaY[b])),
                heading,
                rel(a),
                rel(b),
                a,
                b};
}

std::vector<Pair> stableByRel1(std::vector<Pair> pairs) {
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& x, const Pair& y) { return x.rel1 < y.rel1; });
    return pairs;
}

// Every whole length in turn, every ordered pair of that length, until the limit.
std::vector<Pair> naiveProbePairs(const FingerprintFeatures& f, const EngineParams& p, int& bound) {
    std::vector<Pair> pairs;
    const int limit = p.matchLimitLow - 1;
    for (int d = p.pairLengthMin; d < p.pairLengthMax && static_cast<int>(pairs.size()) < limit; ++d)
        for (int k = 0; k < f.minutiaCount && static_cast<int>(pairs.size()) < limit; ++k)
            for (int l = 0; l < f.minutiaCount && static_cast<int>(pairs.size()) < limit; ++l) {
                if (l == k) continue;
                Pair pair = makePair(f, k, l);
                if (pair.length == d) pairs.push_back(pair);
            }
    bound = pairs.empty() ? p.pairLengthMin : pairs.back().length + 1;
    return stableByRel1(pairs);
}

std::vector<Pair> naiveReferencePairs(const FingerprintFeatures& f, const EngineParams& p, int bound) {
    std::vector<Pair> pairs;
    const int limit = p.matchLimitHigh - 1;
    for (int j = 0; j < f.minutiaCount && static_cast<int>(pairs.size()) < limit; ++j)
        for (int k = j + 1; k < f.minutiaCount && static_cast<int>(pairs.size()) < limit; ++k) {
            Pair pair = makePair(f, j, k);
            if (pair.length > p.pairLengthMin && pair.length < bound) pairs.push_back(pair);
        }
    return stableByRel1(pairs);
}

std::vector<Pair> tableOf(const PairColumns<kMaxProbePairs>& c, int count) {
    std::vector<Pair> pairs;
    for (int i = 0; i < count; ++i)
        pairs.push_back({c.length[i], c.heading[i], c.rel1[i], c.rel2[i], c.first[i], c.second[i]});
    return pairs;
}

std::vector<Pair> tableOf(const PairColumns<kMaxReferencePairs>& c, int count) {
    std::vector<Pair> pairs;
    for (int i = 0; i < count; ++i)
        pairs.push_back({c.length[i], c.heading[i], c.rel1[i], c.rel2[i], c.first[i], c.second[i]});
    return pairs;
}

TEST(MatcherPairTables, SameAsWalkingEveryLength) {
    struct Case {
        const char* name;
        int minutiae;
        int level;
        int limitLow;   // 0: the level's
        int limitHigh;  // 0: the level's
    };
    const Case cases[] = {
        {"default level, few minutiae", 25, 4, 0, 0},
        {"default level, probe limit reached", 70, 4, 0, 0},
        {"quality level", 60, 0, 0, 0},
        {"speed level", 40, 5, 0, 0},
        {"limits cut inside one length", 50, -1, 37, 45},
        {"limit of one pair leaves the tables empty", 30, -1, 1, 1},
        {"large limits", 120, -1, 1001, 5001},
        {"no minutiae", 0, 4, 0, 0},
    };
    auto ws = newWorkspace();
    for (const Case& c : cases) {
        EngineParams saved;
        getEngineParams(saved);
        EngineParams params = saved;
        params.matchingLevel = c.level;
        if (c.limitLow) params.matchLimitLow = c.limitLow;
        if (c.limitHigh) params.matchLimitHigh = c.limitHigh;
        setEngineParams(params);
        getEngineParams(params);
        params.symmetricMatching = 0;
        params.matchingLevel = -1;
        setEngineParams(params);

        auto probe = scatteredRecord(c.minutiae, 3);
        auto other = scatteredRecord(c.minutiae, 4);
        auto reference = copyOf(**other);
        MatchContext ctx;
        ctx.probe = &**probe;
        ctx.reference = &**reference;
        ctx.workspace = ws.get();
        ctx.threshold = 1 << 30;  // stop before the reference table is turned
        EXPECT_EQ(matchFeatures(ctx, nullptr, nullptr), 0) << c.name;

        int bound = 0;
        const auto expectedProbe = naiveProbePairs(**probe, params, bound);
        const MatcherArrays& a = ws->matcher;
        EXPECT_EQ(a.probeLengthBound, bound) << c.name;
        EXPECT_EQ(tableOf(a.probeColumns, a.probePairCount), expectedProbe) << c.name;
        const auto expectedReference = naiveReferencePairs(**other, params, bound);
        EXPECT_EQ(tableOf(a.referenceColumns, a.referencePairCount), expectedReference) << c.name;
        setEngineParams(saved);
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int64_t kSumStride = 97;  // a sample of the sums under the sanitizers
#else
constexpr int64_t kSumStride = 1;
#endif

TEST(FastDistance, SameAsTheSearch) {
    for (int64_t s = 0; s <= kRootSearchTop + 2; s += kSumStride) ASSERT_EQ(rootOfSum(s), searchRoot(s)) << s;
    for (int64_t s : {kRootSearchTop - 1, kRootSearchTop, kRootSearchTop + 1, int64_t{1} << 40})
        EXPECT_EQ(rootOfSum(s), searchRoot(s)) << s;
    for (int a = 0; a < 600; ++a)
        for (int b = 0; b < 600; ++b) ASSERT_EQ(fastDistance(a, b), approxDistance(a, b)) << a << "," << b;
    for (int a : {0, 1, 5000, 8191, 8192, 8193, 9000, 1 << 25})
        for (int b : {0, 3, 8192, 8193, 1 << 25}) EXPECT_EQ(fastDistance(a, b), approxDistance(a, b)) << a << "," << b;
    const uint16_t* roots = rootSearchTable();
    for (int a = 0; a < 256; a += 3)
        for (int b = 0; b < 129; ++b)
            for (int c = 0; c < 129; c += 2)
                ASSERT_EQ(fastDistance3Small(a, b, c, roots), approxDistance3(a, b, c)) << a << "," << b << "," << c;
}

TEST(FastDistance, RootsOfManySumsAtOnce) {
    // Every small sum through the four-at-a-time path (and its scalar tail), then sums of any size.
    std::vector<int32_t> small;
    for (int32_t s = 0; s < kSmallSumLimit; s += static_cast<int32_t>(kSumStride)) small.push_back(s);
    small.push_back(static_cast<int32_t>(kSmallSumLimit - 1));
    std::vector<int32_t> roots = small;
    rootsOfSums(roots.data(), static_cast<int>(roots.size()), true);
    for (size_t i = 0; i < small.size(); ++i) ASSERT_EQ(roots[i], searchRoot(small[i])) << small[i];
    std::vector<int32_t> any = {0, 1, 2, 99, 1 << 20, (1 << 26) - 1, 1 << 26, (1 << 26) + 1, INT32_MAX};
    roots = any;
    rootsOfSums(roots.data(), static_cast<int>(roots.size()), false);
    for (size_t i = 0; i < any.size(); ++i) EXPECT_EQ(roots[i], searchRoot(any[i])) << any[i];
}

TEST(FastDistance, FirstSumOfEveryLength) {
    for (int length = -2; length <= kDistanceOutOfRange + 2; ++length) {
        const int64_t s = firstSumWithRoot(length);
        if (length > kDistanceOutOfRange) {
            EXPECT_EQ(s, INT64_MAX) << length;
            continue;
        }
        ASSERT_GE(rootOfSum(s), length) << length;
        if (s > 0) {
            ASSERT_LT(rootOfSum(s - 1), length) << length;
        }
    }
}

TEST(FastDistance, DirectionIsTheShrinkingLookup) {
    for (int dx = -700; dx <= 700; ++dx) {
        for (int dy = -700; dy <= 700; ++dy)
            ASSERT_EQ(directionDegrees(dx, dy), directionBetween(0, 0, dx, dy)) << dx << "," << dy;
    }
    for (int dx : {-(1 << 25), -8193, 5000, 1 << 25})
        for (int dy : {-(1 << 25), -1, 0, 1, 777, 1 << 25})
            EXPECT_EQ(directionDegrees(dx, dy), directionBetween(7, -3, dx + 7, dy - 3)) << dx << "," << dy;
    EXPECT_EQ(headingTurnUnits(-40, 13), directionBetween(0, 0, -40, 13) * 70834 / 100000);
}

}  // namespace
}  // namespace lorix
