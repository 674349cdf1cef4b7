// The merge of features generalization: reconciling the two directions of every impression pair,
// choosing the base impression, spreading ambiguity, grouping the tangled minutiae and writing
// the confirmed minutiae.
#include <algorithm>
#include <cstring>

#include "engine/matching/circular_mean.h"
#include "lorix/parts/generalization.h"

namespace lorix {

namespace {

constexpr uint8_t kNoLabel = 255;

struct Pair {
    uint8_t first;
    uint8_t second;
};

// A list of minutia pairs with order-keeping removal.
struct PairList {
    int count = 0;
    Pair pairs[kMaxGeneralizedPairs];

    bool push(Pair p) {
        if (count >= kMaxGeneralizedPairs) return false;
        pairs[count++] = p;
        return true;
    }
    void removeAt(int i) {
        std::memmove(pairs + i, pairs + i + 1, sizeof(Pair) * static_cast<size_t>(count - i - 1));
        --count;
    }
    bool contains(Pair p) const {
        for (int i = 0; i < count; ++i)
            if (pairs[i].first == p.first && pairs[i].second == p.second) return true;
        return false;
    }
};

Pair reversed(Pair p) { return Pair{p.second, p.first}; }

bool sharesMinutia(Pair a, Pair b) { return a.first == b.first || a.second == b.second; }

// A comparison after reconciliation: one-to-one pairs and ambiguous pairs.
struct Lists {
    PairList oneToOne;
    PairList ambiguous;
};

// Moves the pairs of C2's list that share a minutia with another pair of it into x, with the
// closure over x; what stays is one to one.
bool extractAmbiguity(PairList& list, PairList& x) {
    for (int j = 0; j < list.count;) {
        bool moved = false;
        for (int k = j + 1; k < list.count;) {
            if (sharesMinutia(list.pairs[k], list.pairs[j])) {
                if (!x.push(list.pairs[k])) return false;
                list.removeAt(k);
                moved = true;
            } else {
                ++k;
            }
        }
        if (moved) {
            if (!x.push(list.pairs[j])) return false;
            list.removeAt(j);  // position j now holds the next pair
        } else {
            ++j;
        }
    }
    for (int i = 0; i < x.count; ++i) {
        const Pair entry = x.pairs[i];
        for (int k = 0; k < list.count;) {
            if (list.pairs[k].first == entry.first || list.pairs[k].second == entry.second) {
                if (!x.push(list.pairs[k])) return false;
                list.removeAt(k);
            } else {
                ++k;
            }
        }
    }
    return true;
}

// Reconciles the two comparisons of one impression pair: the union of both lists, split into one
// to one and ambiguous pairs, in both orientations.
bool reconcile(const MinutiaPairList& c1In, const MinutiaPairList& c2In, Lists& c1, Lists& c2) {
    PairList first, second;
    for (int i = 0; i < c2In.count; ++i)
        if (!second.push(Pair{c2In.first[i], c2In.second[i]})) return false;
    for (int i = 0; i < c1In.count; ++i) {
        const Pair p{c1In.first[i], c1In.second[i]};
        if (!second.contains(reversed(p)) && !first.push(p)) return false;
    }
    for (int i = 0; i < first.count; ++i)
        if (!second.push(reversed(first.pairs[i]))) return false;
    c2.oneToOne = second;
    c2.ambiguous.count = 0;
    if (!extractAmbiguity(c2.oneToOne, c2.ambiguous)) return false;
    c1.oneToOne.count = 0;
    for (int i = 0; i < c2.oneToOne.count; ++i) c1.oneToOne.push(reversed(c2.oneToOne.pairs[i]));
    c1.ambiguous.count = 0;
    for (int i = 0; i < c2.ambiguous.count; ++i) c1.ambiguous.push(reversed(c2.ambiguous.pairs[i]));
    return true;
}

int comparisonOf(int probe, int reference) {
    for (int c = 0; c < 6; ++c)
        if (kComparisonProbe[c] == probe && kComparisonReference[c] == reference) return c;
    return -1;
}

// Moves the pairs of `from` whose first (or second) minutia is m to the end of `to`.
bool moveMatching(PairList& from, PairList& to, bool bySecond, uint8_t m, bool& moved) {
    for (int k = 0; k < from.count;) {
        const uint8_t v = bySecond ? from.pairs[k].second : from.pairs[k].first;
        if (v == m) {
            if (!to.push(from.pairs[k])) return false;
            from.removeAt(k);
            moved = true;
        } else {
            ++k;
        }
    }
    return true;
}

// For every pair of q, moves the pairs of the other comparison whose minutia in the shared
// impression is the same.
bool spread(const PairList& q, bool qSecond, Lists& other, bool otherSecond, bool& moved) {
    for (int i = 0; i < q.count; ++i) {
        const uint8_t m = qSecond ? q.pairs[i].second : q.pairs[i].first;
        if (!moveMatching(other.oneToOne, other.ambiguous, otherSecond, m, moved)) return false;
    }
    return true;
}

// d = (B, O1), f = (B, O2), t = (O1, O2).
bool propagateAmbiguity(Lists& d, Lists& f, Lists& t) {
    for (bool moved = true; moved;) {
        moved = false;
        if (!spread(d.ambiguous, false, f, false, moved) || !spread(d.ambiguous, true, t, false, moved)) return false;
        if (!spread(f.ambiguous, false, d, false, moved) || !spread(f.ambiguous, true, t, true, moved)) return false;
        if (!spread(t.ambiguous, false, d, true, moved) || !spread(t.ambiguous, true, f, true, moved)) return false;
    }
    return true;
}

struct Labels {
    uint8_t of[kGeneralizationImpressions][256];  // by minutia index, one byte
};

// Labels the connected minutiae of the ambiguous lists group by group; answers the number of
// groups, or -1 beyond 255.
int groupAmbiguous(PairList* q[3], const int firstImpression[3], const int secondImpression[3], Labels& labels) {
    std::memset(&labels, kNoLabel, sizeof labels);
    int next = 0;
    while (q[0]->count || q[1]->count || q[2]->count) {
        if (next >= kMaxGeneralizedGroups) return -1;
        const auto label = static_cast<uint8_t>(next);
        const int s = q[0]->count ? 0 : (q[1]->count ? 1 : 2);
        const Pair seed = q[s]->pairs[0];
        labels.of[firstImpression[s]][seed.first] = label;
        labels.of[secondImpression[s]][seed.second] = label;
        q[s]->removeAt(0);
        for (bool removed = true; removed;) {
            removed = false;
            for (int l = 0; l < 3; ++l) {
                uint8_t* a = labels.of[firstImpression[l]];
                uint8_t* b = labels.of[secondImpression[l]];
                for (int k = 0; k < q[l]->count;) {
                    const Pair p = q[l]->pairs[k];
                    if (a[p.first] == label || b[p.second] == label) {
                        a[p.first] = label;
                        b[p.second] = label;
                        q[l]->removeAt(k);
                        removed = true;
                    } else {
                        ++k;
                    }
                }
            }
        }
        ++next;
    }
    return next;
}

// Writes merged minutiae into a record, refusing to pass 1000.
struct Output {
    FingerprintFeatures& out;
    bool full = false;

    void add(int x, int y, int direction, int curvature) {
        if (out.minutiaCount >= kMaxMinutiae) {
            full = true;
            return;
        }
        const int i = out.minutiaCount++;
        out.minutiaX[i] = x;
        out.minutiaY[i] = y;
        out.minutiaDirection[i] = direction;
        out.minutiaCurvature[i] = curvature;
    }
    void copy(const FingerprintFeatures& f, int i) {
        add(f.minutiaX[i], f.minutiaY[i], f.minutiaDirection[i], f.minutiaCurvature[i]);
    }
    void mean(const FingerprintFeatures* const* f, const int* index, int n) {
        int x = 0, y = 0, curvature = 0;
        int directions[3];
        for (int k = 0; k < n; ++k) {
            x += f[k]->minutiaX[index[k]];
            y += f[k]->minutiaY[index[k]];
            curvature += f[k]->minutiaCurvature[index[k]];
            directions[k] = f[k]->minutiaDirection[index[k]];
        }
        add(x / n, y / n, circularMeanDirection(directions, n), curvature / n);
    }
};

int findPair(const PairList& list, bool bySecond, uint8_t m) {
    for (int i = 0; i < list.count; ++i)
        if ((bySecond ? list.pairs[i].second : list.pairs[i].first) == m) return i;
    return -1;
}

}  // namespace

int circularMeanDirection(const int* values, int n) {
    if (n <= 0) return 0;
    int low = values[0], high = values[0];
    long long sum = 0;
    for (int i = 0; i < n; ++i) {
        low = std::min(low, values[i]);
        high = std::max(high, values[i]);
        sum += values[i];
    }
    if (static_cast<long long>(high) - low <= 180) return static_cast<int>(sum / n);
    sum = 0;
    for (int i = 0; i < n; ++i) sum += values[i] > 180 ? values[i] - 360 : values[i];
    int mean = static_cast<int>(sum / n);
    if (mean < 0) mean += 360;
    return mean;
}

// Every listed minutia must exist in its impression.
bool listsFitImpressions(const MinutiaPairList matched[6], const FingerprintFeatures* impressions[3],
                         const FingerprintFeatures* aligned[6]) {
    for (int c = 0; c < 6; ++c) {
        const FingerprintFeatures* probe = impressions[kComparisonProbe[c]];
        const FingerprintFeatures* reference = impressions[kComparisonReference[c]];
        if (!probe || !reference || !aligned[c] || aligned[c]->minutiaCount != reference->minutiaCount) return false;
        if (probe->minutiaCount > kMaxGeneralizedMinutiae || reference->minutiaCount > kMaxGeneralizedMinutiae)
            return false;
        if (matched[c].count < 0 || matched[c].count > kMaxGeneralizedPairs) return false;
        for (int i = 0; i < matched[c].count; ++i)
            if (matched[c].first[i] >= probe->minutiaCount || matched[c].second[i] >= reference->minutiaCount)
                return false;
    }
    return true;
}

int mergeMatchedImpressions(const MinutiaPairList matched[6], const FingerprintFeatures* impressions[3],
                            const FingerprintFeatures* aligned[6], FingerprintFeatures& out) {
    if (!listsFitImpressions(matched, impressions, aligned)) return -1;
    Lists lists[6];
    const int pairsOf[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& pair : pairsOf) {
        const int c1 = comparisonOf(pair[0], pair[1]);
        const int c2 = comparisonOf(pair[1], pair[0]);
        if (!reconcile(matched[c1], matched[c2], lists[c1], lists[c2])) return -1;
    }
    // The base is the impression with the most one-to-one pairs over its two comparisons.
    int base = 0, bestTotal = -1;
    for (int i = 0; i < kGeneralizationImpressions; ++i) {
        int total = 0;
        for (int c = 0; c < 6; ++c)
            if (kComparisonProbe[c] == i) total += lists[c].oneToOne.count;
        if (total > bestTotal) {
            bestTotal = total;
            base = i;
        }
    }
    const int o1 = base == 0 ? 1 : 0;
    const int o2 = base == 2 ? 1 : 2;
    Lists& d = lists[comparisonOf(base, o1)];
    Lists& f = lists[comparisonOf(base, o2)];
    Lists& t = lists[comparisonOf(o1, o2)];
    // Every impression's minutiae in the base frame.
    const FingerprintFeatures* frame[3];
    frame[base] = impressions[base];
    frame[o1] = aligned[comparisonOf(base, o1)];
    frame[o2] = aligned[comparisonOf(base, o2)];

    if (!propagateAmbiguity(d, f, t)) return -1;
    PairList* q[3] = {&d.ambiguous, &f.ambiguous, &t.ambiguous};
    const int firstImpression[3] = {base, base, o1};
    const int secondImpression[3] = {o1, o2, o2};
    Labels labels;
    const int groups = groupAmbiguous(q, firstImpression, secondImpression, labels);
    if (groups < 0) return -1;

    out.minutiaCount = 0;
    Output output{out};
    // Tangled areas: the minutiae of the impression that has the most of them there.
    for (int label = 0; label < groups; ++label) {
        int counts[3] = {0, 0, 0};
        for (int i = 0; i < kGeneralizationImpressions; ++i)
            for (int m = 0; m < frame[i]->minutiaCount; ++m) counts[i] += labels.of[i][m] == label;
        const int richest = static_cast<int>(std::max_element(counts, counts + 3) - counts);
        for (int m = 0; m < frame[richest]->minutiaCount; ++m)
            if (labels.of[richest][m] == label) output.copy(*frame[richest], m);
    }
    // One-to-one correspondences: means of the two or three impressions that agree.
    for (int i = 0; i < d.oneToOne.count; ++i) {
        const Pair p = d.oneToOne.pairs[i];
        const int inF = findPair(f.oneToOne, false, p.first);
        if (inF >= 0) {
            const FingerprintFeatures* three[3] = {frame[base], frame[o1], frame[o2]};
            const int index[3] = {p.first, p.second, f.oneToOne.pairs[inF].second};
            output.mean(three, index, 3);
            f.oneToOne.removeAt(inF);
        } else {
            const FingerprintFeatures* two[2] = {frame[base], frame[o1]};
            const int index[2] = {p.first, p.second};
            output.mean(two, index, 2);
        }
        const int inT = findPair(t.oneToOne, false, p.second);
        if (inT >= 0) t.oneToOne.removeAt(inT);
    }
    for (int i = 0; i < f.oneToOne.count; ++i) {
        const Pair p = f.oneToOne.pairs[i];
        const FingerprintFeatures* two[2] = {frame[base], frame[o2]};
        const int index[2] = {p.first, p.second};
        output.mean(two, index, 2);
        const int inT = findPair(t.oneToOne, true, p.second);
        if (inT >= 0) t.oneToOne.removeAt(inT);
    }
    for (int i = 0; i < t.oneToOne.count; ++i) {
        const Pair p = t.oneToOne.pairs[i];
        const FingerprintFeatures* two[2] = {frame[o1], frame[o2]};
        const int index[2] = {p.first, p.second};
        output.mean(two, index, 2);
    }
    return output.full ? -1 : base;
}

}  // namespace lorix
