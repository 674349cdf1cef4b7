// Exact truncating division without a hardware divide on the engine's hot paths. Both forms give
// exactly the quotient of the integer division they replace.
#pragma once

#include <bit>
#include <cstdint>

namespace lorix {

// Division of numbers 0 <= n < 2^31 by a fixed divisor d >= 1 as a multiply and a shift: with
// l = ceil(log2 d) and m = floor(2^(31 + l) / d) + 1, m * d lies in 2^(31 + l) .. 2^(31 + l) + 2^l,
// which makes (n * m) >> (31 + l) equal to n / d for every such n.
class ExactDivider {
public:
    ExactDivider() = default;
    explicit ExactDivider(uint32_t d)
        : shift_(31 + (d > 1 ? static_cast<int>(std::bit_width(d - 1)) : 0)),
          multiplier_(((uint64_t{1} << shift_) / d) + 1) {}

    uint32_t divide(uint32_t n) const { return static_cast<uint32_t>((n * multiplier_) >> shift_); }

private:
    int shift_ = 31;
    uint64_t multiplier_ = (uint64_t{1} << 31) + 1;
};

// a / b truncated towards zero for 32-bit operands, through one double division: the correctly
// rounded quotient of two numbers below 2^31 in magnitude never reaches the next integer, since a
// non-integral quotient stays at least 1 / |b| away from it.
inline int32_t truncatingDivide(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<double>(a) / static_cast<double>(b));
}

}  // namespace lorix
