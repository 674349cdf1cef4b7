#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "engine/core/exact_division.h"

namespace lorix {
namespace {

TEST(ExactDivider, MatchesIntegerDivisionAroundEveryMultiple) {
    // Divisors of every window size up to 257 x 257 and a spread of larger ones; dividends next
    // to multiples of the divisor, where a reciprocal that is slightly off shows first.
    std::mt19937 rng(2);
    std::uniform_int_distribution<uint32_t> big(1, 1u << 30);
    auto check = [&](uint32_t d) {
        const ExactDivider divider(d);
        auto expect = [&](uint32_t n) { ASSERT_EQ(divider.divide(n), n / d) << n << " / " << d; };
        for (uint32_t n = 0; n < 3 * d && n < 2000; ++n) expect(n);
        for (uint64_t k = d; k < (1u << 31); k = k * 3 + d) {
            expect(static_cast<uint32_t>(k - 1));
            if (k < (1u << 31)) expect(static_cast<uint32_t>(k));
        }
        expect(INT32_MAX);
        expect(static_cast<uint32_t>(INT32_MAX / d * d));
        if (INT32_MAX / d > 0) expect(static_cast<uint32_t>(INT32_MAX / d * d - 1));
    };
    for (uint32_t d = 1; d <= 66049; d += (d < 2048 ? 1 : 97)) check(d);
    for (int i = 0; i < 2000; ++i) check(big(rng));
    check(1u << 30);
    check(INT32_MAX);
}

TEST(TruncatingDivide, MatchesIntegerDivisionWithSigns) {
    std::mt19937 rng(9);
    std::uniform_int_distribution<int32_t> any(INT32_MIN + 1, INT32_MAX);
    std::uniform_int_distribution<int32_t> small(-400, 400);
    for (int i = 0; i < 200000; ++i) {
        const int32_t a = i % 2 ? any(rng) : small(rng) * small(rng);
        int32_t b = i % 3 ? small(rng) : any(rng);
        if (b == 0) b = 1;
        ASSERT_EQ(truncatingDivide(a, b), a / b) << a << " / " << b;
    }
    ASSERT_EQ(truncatingDivide(-7, 2), -3);
    ASSERT_EQ(truncatingDivide(INT32_MAX, INT32_MAX - 1), 1);
    ASSERT_EQ(truncatingDivide(INT32_MAX - 1, INT32_MAX), 0);
}

}  // namespace
}  // namespace lorix
