#include "machine/sic_float.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace zendrel {
namespace {

// Values used below: 1.0 = 401800000000 (fraction 0.1b, exponent 1025), 2.0 = 402800000000,
// 3.0 = 402C00000000, 0.5 = 400800000000; sign bit 8000 0000 0000. An exponent field E scales the
// fraction by 2^(E - 1024); the fraction's last bit at exponent E is worth 2^(E - 1060).

enum class Op { add, subtract, multiply, divide };

struct ArithmeticCase {
    const char* what;
    Op op;
    FloatBits a;
    FloatBits b;
    FloatBits expected;
    FloatFault fault;
};

FloatResult apply(Op op, FloatBits a, FloatBits b) {
    switch (op) {
    case Op::add:
        return addFloat(a, b);
    case Op::subtract:
        return subtractFloat(a, b);
    case Op::multiply:
        return multiplyFloat(a, b);
    case Op::divide:
        return divideFloat(a, b);
    }
    return {0, FloatFault::none};
}

// The same operation by the exact model below.
FloatResult applyModel(Op op, FloatBits a, FloatBits b);

// Each case's expected result, worked out by hand, is checked against the arithmetic and the
// exact model both.
void expectCases(const std::vector<ArithmeticCase>& cases) {
    for (const auto& c : cases) {
        const FloatResult results[] = {apply(c.op, c.a, c.b), applyModel(c.op, c.a, c.b)};
        for (const FloatResult& result : results) {
            const char* by = &result == &results[0] ? " (arithmetic)" : " (model)";
            EXPECT_EQ(result.fault, c.fault) << c.what << by;
            if (c.fault == FloatFault::none) {
                EXPECT_EQ(result.value, c.expected)
                    << c.what << by << ": " << std::hex << std::uppercase << result.value;
            }
        }
    }
}

constexpr FloatFault none = FloatFault::none;
constexpr FloatFault overflow = FloatFault::overflow;
constexpr FloatFault byZero = FloatFault::divisionByZero;

TEST(SicFloat, ExactResults) {
    expectCases({
        {"1 + 2", Op::add, 0x401800000000, 0x402800000000, 0x402C00000000, none},
        {"3 - 1", Op::subtract, 0x402C00000000, 0x401800000000, 0x402800000000, none},
        {"1 - 3", Op::subtract, 0x401800000000, 0x402C00000000, 0xC02800000000, none},
        {"-1 + -2", Op::add, 0xC01800000000, 0xC02800000000, 0xC02C00000000, none},
        {"1.5 * 2", Op::multiply, 0x401C00000000, 0x402800000000, 0x402C00000000, none},
        {"-1 * 3", Op::multiply, 0xC01800000000, 0x402C00000000, 0xC02C00000000, none},
        {"-1 * -3", Op::multiply, 0xC01800000000, 0xC02C00000000, 0x402C00000000, none},
        {"3 / 2", Op::divide, 0x402C00000000, 0x402800000000, 0x401C00000000, none},
        {"3 / -0.5", Op::divide, 0x402C00000000, 0xC00800000000, 0xC03C00000000, none},
        // 1/3 = 0.1010...b * 2^-1: 36 bits 1010...10, then 1010...: above half, up.
        {"1 / 3", Op::divide, 0x401800000000, 0x402C00000000, 0x3FFAAAAAAAAB, none},
        {"2 / 3", Op::divide, 0x402800000000, 0x402C00000000, 0x400AAAAAAAAB, none},
        // (1 - 2^-36) / (1 - 2^-36): fractions all ones.
        {"x / x", Op::divide, 0x400FFFFFFFFF, 0x400FFFFFFFFF, 0x401800000000, none},
        // 2^1022 * 2^-1022: the exponents' extremes meet.
        {"huge * tiny", Op::multiply, 0x7FF800000000, 0x003800000000, 0x401800000000, none},
    });
}

TEST(SicFloat, TiesRoundToEvenBothWays) {
    expectCases({
        // 2^-36 (3DD800000000) is half of 1.0's last bit (2^-35).
        {"1 + 2^-36: even, stays", Op::add, 0x401800000000, 0x3DD800000000, 0x401800000000, none},
        {"(1 + 2^-35) + 2^-36: odd, up", Op::add, 0x401800000001, 0x3DD800000000, 0x401800000002,
         none},
        {"-(1 + 2^-35) - 2^-36: odd, up in magnitude", Op::subtract, 0xC01800000001, 0x3DD800000000,
         0xC01800000002, none},
        // (2^18 + 1)^2 = 2^36 + 2^19 + 1: 37 bits, the last one half, the kept 36 even.
        {"(2^18+1)^2: even, stays", Op::multiply, 0x413800020000, 0x413800020000, 0x425800040000,
         none},
        // (2^18 + 1)(2^18 + 3) = 2^36 + 2^20 + 3: kept 2^35 + 2^19 + 1 odd, up.
        {"(2^18+1)(2^18+3): odd, up", Op::multiply, 0x413800020000, 0x413800060000, 0x425800080002,
         none},
        // (1.5 + 2^-35)(1 + 2^-35) = 1.5 + 2 * 2^-35 + (2^-36 + 2^-70): just above a tie on an
        // even fraction, by the product's last bit: up.
        {"product just above a tie", Op::multiply, 0x401C00000001, 0x401800000001, 0x401C00000003,
         none},
        // Just above half: 1 + 2^-36 + 2^-71 rounds up whatever the evenness.
        {"1 + (2^-36 + 2^-71): up", Op::add, 0x401800000000, 0x3DD800000001, 0x401800000001, none},
    });
}

TEST(SicFloat, RoundingCarriesIntoTheNextExponent) {
    expectCases({
        // (2 - 2^-35) + 2^-36: a tie on an odd fraction of all ones, up to 2.0.
        {"add", Op::add, 0x401FFFFFFFFF, 0x3DD800000000, 0x402800000000, none},
        {"subtract, negative", Op::subtract, 0xC01FFFFFFFFF, 0x3DD800000000, 0xC02800000000, none},
        // (2^19 - 1)(2^19 + 1) = 2^38 - 1: 38 ones round up to 2^38.
        {"multiply", Op::multiply, 0x413FFFFE0000, 0x414800010000, 0x427800000000, none},
        // (1 - 2^-36) / (1 - 2^-35) = 1 + 2^-36 + 2^-71 + ...: above half of 2^-35, up.
        {"divide", Op::divide, 0x400FFFFFFFFF, 0x400FFFFFFFFE, 0x401800000001, none},
    });
}

TEST(SicFloat, CancellationInAddAndSubtract) {
    expectCases({
        {"1 - (1 - 2^-36) = 2^-36", Op::subtract, 0x401800000000, 0x400FFFFFFFFF, 0x3DD800000000,
         none},
        {"(1 + 2^-35) - 1 = 2^-35", Op::subtract, 0x401800000001, 0x401800000000, 0x3DE800000000,
         none},
        {"-1 + 1 is +0", Op::add, 0xC01800000000, 0x401800000000, 0, none},
        {"-1 - -1 is +0", Op::subtract, 0xC01800000000, 0xC01800000000, 0, none},
        // 2 - (1 - 2^-36) = 1 + 2^-36: one place apart, the dropped bit a tie, even: 1.0.
        {"2 - (1 - 2^-36)", Op::subtract, 0x402800000000, 0x400FFFFFFFFF, 0x401800000000, none},
        // 1 - 2^-37 is 37 ones: a tie on an odd fraction, up to 1.0.
        {"1 - 2^-37", Op::subtract, 0x401800000000, 0x3DC800000000, 0x401800000000, none},
        // 1 - (2^-37 + 2^-72) falls just below that tie: down to 1 - 2^-36. What the long shift
        // drops decides it.
        {"1 - (2^-37 + 2^-72)", Op::subtract, 0x401800000000, 0x3DC800000001, 0x400FFFFFFFFF, none},
        // A subtrahend far below the last place: 1 - 2^-1001 rounds to 1.0, 1 + it too.
        {"1 - tiny", Op::subtract, 0x401800000000, 0x018800000000, 0x401800000000, none},
        {"1 + tiny", Op::add, 0x401800000000, 0x018800000000, 0x401800000000, none},
        {"tiny - 1", Op::subtract, 0x018800000000, 0x401800000000, 0xC01800000000, none},
    });
}

TEST(SicFloat, UnderflowIsZeroJudgedAfterRounding) {
    expectCases({
        // The smallest value, 0.5 * 2^-1024 = 000800000000, is reached exactly...
        {"2^-1024 * 0.5", Op::multiply, 0x001800000000, 0x400800000000, 0x000800000000, none},
        // ...and anything below it is zero: half of it, and (1 - 2^-36) times it.
        {"2^-1025 * 0.5", Op::multiply, 0x000800000000, 0x400800000000, 0, none},
        {"-2^-1025 / 2", Op::divide, 0x800800000000, 0x402800000000, 0, none},
        {"2^-1025 * (1 - 2^-36)", Op::multiply, 0x000800000000, 0x400FFFFFFFFF, 0, none},
        // 223 * 616318177 = 2^37 - 1 (times 2^-1062): a tie on an odd fraction, rounded up to
        // 2^-1025 and kept.
        {"rounds up to the smallest", Op::multiply, 0x214DF0000000, 0x1EC92F113840, 0x000800000000,
         none},
        // 47189 * 2912521 = 2^37 - 3: a tie on an even fraction, stays below: zero.
        {"rounds to below the smallest", Op::multiply, 0x21CB85500000, 0x1E4B1C424000, 0, none},
        {"2^-1025 - 2^-1060", Op::subtract, 0x000800000000, 0x000000000001, 0, none},
        {"2^-1024 - 2^-1060", Op::subtract, 0x001800000000, 0x000000000001, 0x000FFFFFFFFF, none},
    });
}

TEST(SicFloat, OverflowAtTheEdge) {
    expectCases({
        {"2^1021 + 2^1021", Op::add, 0x7FE800000000, 0x7FE800000000, 0x7FF800000000, none},
        {"2^1022 + 2^1022", Op::add, 0x7FF800000000, 0x7FF800000000, 0, overflow},
        {"-2^1022 - 2^1022", Op::subtract, 0xFFF800000000, 0x7FF800000000, 0, overflow},
        // The largest value plus half its last place (2^986): the carry overflows.
        {"largest + half a place", Op::add, 0x7FFFFFFFFFFF, 0x7DB800000000, 0, overflow},
        {"largest + a quarter place", Op::add, 0x7FFFFFFFFFFF, 0x7DA800000000, 0x7FFFFFFFFFFF,
         none},
        {"2^1022 * 2", Op::multiply, 0x7FF800000000, 0x402800000000, 0, overflow},
        {"2^1021 * 2", Op::multiply, 0x7FE800000000, 0x402800000000, 0x7FF800000000, none},
        {"2^1022 / -0.5", Op::divide, 0x7FF800000000, 0xC00800000000, 0, overflow},
        {"2^1022 / 2^-1025", Op::divide, 0x7FF800000000, 0x000800000000, 0, overflow},
    });
}

TEST(SicFloat, UnnormalisedAndNegativeZeroOperandsCountByValue) {
    // 402400000000: fraction 0.01b at exponent 1026, 1.0 unnormalised; 7FF000000000 and
    // 800000000000: zeros.
    expectCases({
        {"unnormalised 1 + 1", Op::add, 0x402400000000, 0x401800000000, 0x402800000000, none},
        {"unnormalised 1 * 3", Op::multiply, 0x402400000000, 0x402C00000000, 0x402C00000000, none},
        {"3 / unnormalised 1", Op::divide, 0x402C00000000, 0x402400000000, 0x402C00000000, none},
        {"fraction 1 at exponent 0, doubled", Op::add, 0x000000000001, 0x000000000001, 0, none},
        {"fraction 1 at exponent 40, times 1", Op::multiply, 0x028000000001, 0x401800000000,
         0x005800000000, none},
        {"-0 + 1", Op::add, 0x800000000000, 0x401800000000, 0x401800000000, none},
        {"1 + -0", Op::add, 0x401800000000, 0x800000000000, 0x401800000000, none},
        {"-0 - -0", Op::subtract, 0x800000000000, 0x800000000000, 0, none},
        {"-0 * -1", Op::multiply, 0x800000000000, 0xC01800000000, 0, none},
        {"-1 * 0 with an exponent", Op::multiply, 0xC01800000000, 0x7FF000000000, 0, none},
        {"-0 / 3", Op::divide, 0x800000000000, 0x402C00000000, 0, none},
        {"zero with an exponent + unnormalised 1", Op::add, 0x7FF000000000, 0x402400000000,
         0x401800000000, none},
        {"1 / 0", Op::divide, 0x401800000000, 0, 0, byZero},
        {"1 / -0", Op::divide, 0x401800000000, 0x800000000000, 0, byZero},
        {"1 / zero with an exponent", Op::divide, 0x401800000000, 0x7FF000000000, 0, byZero},
        {"0 / 0", Op::divide, 0, 0, 0, byZero},
        // Bits above 47 count for nothing.
        {"high bits ignored", Op::add, 0xFFFF401800000000, 0xABCD401800000000, 0x402800000000,
         none},
        {"high bits ignored by the divisor", Op::divide, 0x401800000000, 0xFFFF000000000000, 0,
         byZero},
    });
}

TEST(SicFloat, CompareByValue) {
    const struct {
        FloatBits a;
        FloatBits b;
        int expected;
    } cases[] = {
        {0x401800000000, 0x402800000000, -1},
        {0x402800000000, 0x401800000000, 1},
        {0xC01800000000, 0x401800000000, -1},
        {0xC02800000000, 0xC01800000000, -1},
        {0x401800000000, 0x401800000001, -1},
        {0x800000000000, 0, 0},
        {0x7FF000000000, 0x800000000000, 0},
        {0x402400000000, 0x401800000000, 0}, // unnormalised 1 and 1
        {0x000000000001, 0, 1},              // the least positive value
        {0x800000000001, 0, -1},
        {0x000000000001, 0x000800000000, -1}, // 2^-1060 and 2^-1025
        {0xFFFFFFFFFFFF, 0x7FFFFFFFFFFF, -1},
        {0xFFFF401800000000, 0x401800000000, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compareFloat(c.a, c.b), c.expected) << std::hex << c.a << " " << c.b;
        EXPECT_EQ(compareFloat(c.b, c.a), -c.expected) << std::hex << c.b << " " << c.a;
    }
}

TEST(SicFloat, FixTruncatesTowardZeroAndRefusesWhatIsNot24Bits) {
    const struct {
        FloatBits value;
        std::int32_t expected;
        FloatFault fault;
    } cases[] = {
        {0, 0, none},
        {0x800000000000, 0, none},
        {0x401800000000, 1, none},
        {0xC01800000000, -1, none},
        {0x401C00000000, 1, none},  // 1.5
        {0xC01C00000000, -1, none}, // -1.5
        {0x400800000000, 0, none},  // 0.5
        {0xC00FFFFFFFFF, 0, none},  // -(1 - 2^-36)
        {0x000800000000, 0, none},
        {0x418400000000, 4194304, none},             // 2^22, unnormalised
        {0x417FFFFFE000, 8388607, none},             // 2^23 - 1
        {0x417FFFFFF000, 8388607, none},             // 2^23 - 0.5: truncated before it is judged
        {0x418800000000, 0, FloatFault::outOfRange}, // 2^23
        {0xC18800000000, -8388608, none},            // -2^23
        {0xC18800000800, -8388608, none},            // -(2^23 + 0.5)
        {0xC18800001000, 0, FloatFault::outOfRange}, // -(2^23 + 1)
        {0x419800000000, 0, FloatFault::outOfRange}, // 2^24
        {0x7FFFFFFFFFFF, 0, FloatFault::outOfRange},
        {0xFFFFFFFFFFFF, 0, FloatFault::outOfRange},
    };
    for (const auto& c : cases) {
        const FixResult result = fixFloat(c.value);
        EXPECT_EQ(result.fault, c.fault) << std::hex << c.value;
        if (c.fault == none) {
            EXPECT_EQ(result.value, c.expected) << std::hex << c.value;
        }
    }
}

TEST(SicFloat, FloatConvertsA24BitIntegerExactly) {
    const struct {
        std::int32_t value;
        FloatBits expected;
    } cases[] = {
        {0, 0},
        {1, 0x401800000000},
        {-1, 0xC01800000000},
        {0xFFFFFF, 0xC01800000000}, // A's 24 bits as they stand in the register
        {3, 0x402C00000000},
        {8388607, 0x417FFFFFE000},
        {-8388608, 0xC18800000000},
        {0x800000, 0xC18800000000},
        {0x7F000001, 0x401800000000}, // only the low 24 bits count
    };
    for (const auto& c : cases) {
        EXPECT_EQ(floatFromInteger(c.value), c.expected) << c.value;
    }
    // Every 24-bit integer comes back through FIX as itself.
    for (std::int32_t value = -0x800000; value < 0x800000; ++value) {
        const FixResult back = fixFloat(floatFromInteger(value));
        if (back.fault != none || back.value != value) {
            ADD_FAILURE() << "FIX(FLOAT(" << value << ")) = " << back.value;
            break;
        }
    }
}

TEST(SicFloat, NormalizeShiftsTheFractionLeftAndKeepsTheValue) {
    const struct {
        FloatBits value;
        FloatBits expected;
    } cases[] = {
        {0x401800000000, 0x401800000000},
        {0x402400000000, 0x401800000000},
        {0x810300000000, 0x80EC00000000}, // fraction 0.0011b at exponent 16: 0.11b at 14
        {0x802200000000, 0x800800000000}, // 0.001b at exponent 2: 0.1b at 0, the smallest
        {0x801200000000, 0},              // at exponent 1: below it
        {0x812300000000, 0x810C00000000},
        {0x023000000001, 0x000800000000}, // fraction 1 at exponent 35: exactly the smallest
        {0x022000000001, 0},              // at exponent 34: below it
        {0x000400000000, 0},
        {0x800000000000, 0},
        {0x7FF000000000, 0},
        {0xFFFFFFFFFFFF, 0xFFFFFFFFFFFF},
        {0xFFFF402400000000, 0x401800000000},
    };
    for (const auto& c : cases) {
        const FloatResult result = normalizeFloat(c.value);
        EXPECT_EQ(result.fault, none) << std::hex << c.value;
        EXPECT_EQ(result.value, c.expected) << std::hex << c.value << ": " << result.value;
    }
}

// The exact model: natural numbers of any size, values as magnitude * 2^scale, every operation
// exact and only the final result rounded. Nothing here is shared with the arithmetic tested.
class Natural {
  public:
    Natural() = default;
    explicit Natural(std::uint64_t value) {
        for (; value != 0; value >>= 32) {
            limbs_.push_back(static_cast<std::uint32_t>(value));
        }
    }

    [[nodiscard]] bool isZero() const { return limbs_.empty(); }
    [[nodiscard]] int bitLength() const {
        return isZero() ? 0
                        : static_cast<int>(32 * (limbs_.size() - 1)) +
                              static_cast<int>(std::bit_width(limbs_.back()));
    }
    [[nodiscard]] bool bit(int index) const {
        const auto limb = static_cast<std::size_t>(index / 32);
        return limb < limbs_.size() && ((limbs_[limb] >> (index % 32)) & 1) != 0;
    }
    void setBit(int index) {
        const auto limb = static_cast<std::size_t>(index / 32);
        if (limbs_.size() <= limb) {
            limbs_.resize(limb + 1, 0);
        }
        limbs_[limb] |= std::uint32_t{1} << (index % 32);
    }
    [[nodiscard]] bool anyBitBelow(int count) const {
        for (int i = 0; i < count; ++i) {
            if (bit(i)) {
                return true;
            }
        }
        return false;
    }
    [[nodiscard]] std::uint64_t low64() const {
        std::uint64_t value = 0;
        for (int i = 0; i < 64; ++i) {
            if (bit(i)) {
                value |= std::uint64_t{1} << i;
            }
        }
        return value;
    }

    [[nodiscard]] Natural shiftedLeft(int places) const {
        Natural result;
        for (int i = bitLength() - 1; i >= 0; --i) {
            if (bit(i)) {
                result.setBit(i + places);
            }
        }
        return result;
    }
    [[nodiscard]] Natural shiftedRight(int places) const {
        Natural result;
        for (int i = places; i < bitLength(); ++i) {
            if (bit(i)) {
                result.setBit(i - places);
            }
        }
        return result;
    }

    friend int compare(const Natural& a, const Natural& b) {
        if (a.limbs_.size() != b.limbs_.size()) {
            return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
        }
        for (std::size_t i = a.limbs_.size(); i-- > 0;) {
            if (a.limbs_[i] != b.limbs_[i]) {
                return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
            }
        }
        return 0;
    }
    friend Natural operator+(const Natural& a, const Natural& b) {
        Natural sum;
        std::uint64_t carry = 0;
        for (std::size_t i = 0; i < std::max(a.limbs_.size(), b.limbs_.size()); ++i) {
            carry += std::uint64_t{a.limb(i)} + b.limb(i);
            sum.limbs_.push_back(static_cast<std::uint32_t>(carry));
            carry >>= 32;
        }
        if (carry != 0) {
            sum.limbs_.push_back(static_cast<std::uint32_t>(carry));
        }
        return sum;
    }
    friend Natural operator-(const Natural& a, const Natural& b) { // a >= b
        Natural difference;
        std::int64_t borrow = 0;
        for (std::size_t i = 0; i < a.limbs_.size(); ++i) {
            std::int64_t limb = std::int64_t{a.limb(i)} - b.limb(i) - borrow;
            borrow = limb < 0 ? 1 : 0;
            difference.limbs_.push_back(static_cast<std::uint32_t>(limb + (borrow << 32)));
        }
        difference.trim();
        return difference;
    }
    friend Natural operator*(const Natural& a, const Natural& b) {
        Natural product;
        product.limbs_.assign(a.limbs_.size() + b.limbs_.size(), 0);
        for (std::size_t i = 0; i < a.limbs_.size(); ++i) {
            std::uint64_t carry = 0;
            for (std::size_t j = 0; j < b.limbs_.size(); ++j) {
                carry += std::uint64_t{a.limbs_[i]} * b.limbs_[j] + product.limbs_[i + j];
                product.limbs_[i + j] = static_cast<std::uint32_t>(carry);
                carry >>= 32;
            }
            product.limbs_[i + b.limbs_.size()] = static_cast<std::uint32_t>(carry);
        }
        product.trim();
        return product;
    }

  private:
    [[nodiscard]] std::uint32_t limb(std::size_t i) const {
        return i < limbs_.size() ? limbs_[i] : 0;
    }
    void trim() {
        while (!limbs_.empty() && limbs_.back() == 0) {
            limbs_.pop_back();
        }
    }
    std::vector<std::uint32_t> limbs_;
};

struct Exact {
    bool negative = false;
    Natural magnitude;
    int scale = 0; // the value is magnitude * 2^scale
};

Exact decode(FloatBits bits) {
    bits &= 0xFFFFFFFFFFFF;
    return {(bits >> 47) != 0, Natural(bits & 0xFFFFFFFFF),
            static_cast<int>((bits >> 36) & 0x7FF) - 1060};
}

// The value plus less than one unit of its last bit when `inexact`, rounded and packed.
FloatResult modelRound(const Exact& value, bool inexact) {
    if (value.magnitude.isZero()) {
        return {0, FloatFault::none};
    }
    const int length = value.magnitude.bitLength();
    std::uint64_t kept = 0;
    int scale = value.scale;
    if (length > 36) {
        const int dropped = length - 36;
        kept = value.magnitude.shiftedRight(dropped).low64();
        const bool half = value.magnitude.bit(dropped - 1);
        const bool beyond = inexact || value.magnitude.anyBitBelow(dropped - 1);
        if (half && (beyond || kept % 2 == 1)) {
            ++kept;
        }
        scale += dropped;
        if (kept == std::uint64_t{1} << 36) {
            kept >>= 1;
            ++scale;
        }
    } else {
        kept = value.magnitude.shiftedLeft(36 - length).low64();
        scale -= 36 - length;
    }
    const int exponent = scale + 1060;
    if (exponent > 2047) {
        return {0, FloatFault::overflow};
    }
    if (exponent < 0) {
        return {0, FloatFault::none};
    }
    return {(value.negative ? FloatBits{1} << 47 : 0) | (FloatBits(exponent) << 36) | kept,
            FloatFault::none};
}

// Both magnitudes at the smaller scale.
std::pair<Natural, Natural> aligned(const Exact& x, const Exact& y, int& scale) {
    scale = std::min(x.scale, y.scale);
    return {x.magnitude.shiftedLeft(x.scale - scale), y.magnitude.shiftedLeft(y.scale - scale)};
}

FloatResult modelAdd(const Exact& x, const Exact& y) {
    int scale = 0;
    const auto [a, b] = aligned(x, y, scale);
    if (x.negative == y.negative) {
        return modelRound({x.negative, a + b, scale}, false);
    }
    const int order = compare(a, b);
    if (order == 0) {
        return {0, FloatFault::none};
    }
    return order > 0 ? modelRound({x.negative, a - b, scale}, false)
                     : modelRound({y.negative, b - a, scale}, false);
}

FloatResult modelMultiply(const Exact& x, const Exact& y) {
    return modelRound({x.negative != y.negative, x.magnitude * y.magnitude, x.scale + y.scale},
                      false);
}

FloatResult modelDivide(const Exact& x, const Exact& y) {
    if (y.magnitude.isZero()) {
        return {0, FloatFault::divisionByZero};
    }
    // x * 2^76 / y by long division, one bit at a time: at least 40 bits of quotient.
    const Natural dividend = x.magnitude.shiftedLeft(76);
    const std::uint64_t divisor = y.magnitude.low64();
    Natural quotient;
    std::uint64_t remainder = 0;
    for (int i = dividend.bitLength() - 1; i >= 0; --i) {
        remainder = remainder * 2 + (dividend.bit(i) ? 1 : 0);
        if (remainder >= divisor) {
            remainder -= divisor;
            quotient.setBit(i);
        }
    }
    return modelRound({x.negative != y.negative, quotient, x.scale - y.scale - 76}, remainder != 0);
}

FloatResult applyModel(Op op, FloatBits a, FloatBits b) {
    const Exact x = decode(a);
    Exact y = decode(b);
    switch (op) {
    case Op::add:
        return modelAdd(x, y);
    case Op::subtract:
        y.negative = !y.negative;
        return modelAdd(x, y);
    case Op::multiply:
        return modelMultiply(x, y);
    case Op::divide:
        return modelDivide(x, y);
    }
    return {0, FloatFault::none};
}

int modelCompare(const Exact& x, const Exact& y) {
    const auto signOf = [](const Exact& e) {
        return e.magnitude.isZero() ? 0 : e.negative ? -1 : 1;
    };
    if (signOf(x) != signOf(y)) {
        return signOf(x) < signOf(y) ? -1 : 1;
    }
    int scale = 0;
    const auto [a, b] = aligned(x, y, scale);
    return compare(a, b) * signOf(x);
}

FixResult modelFix(const Exact& x) {
    const Natural truncated =
        x.scale >= 0 ? x.magnitude.shiftedLeft(x.scale) : x.magnitude.shiftedRight(-x.scale);
    const Natural limit(x.negative ? 0x800000 : 0x7FFFFF);
    if (compare(truncated, limit) > 0) {
        return {0, FloatFault::outOfRange};
    }
    const auto magnitude = static_cast<std::int32_t>(truncated.low64());
    return {x.negative ? -magnitude : magnitude, FloatFault::none};
}

// Operands that reach the cases that matter: exponents near each other and near both ends,
// fractions normalised, unnormalised, of few bits (ties), all ones, and zero.
FloatBits randomOperand(std::mt19937_64& random, int nearExponent) {
    const auto pick = [&random](std::uint64_t below) { return random() % below; };
    int exponent = 0;
    switch (pick(10)) {
    case 0:
    case 1:
        exponent = static_cast<int>(pick(2048));
        break;
    case 2:
        exponent = static_cast<int>(pick(48));
        break;
    case 3:
        exponent = 2047 - static_cast<int>(pick(48));
        break;
    default:
        exponent = std::clamp(nearExponent + static_cast<int>(pick(81)) - 40, 0, 2047);
        break;
    }
    std::uint64_t fraction = random() & 0xFFFFFFFFF;
    switch (pick(20)) {
    case 0:
        fraction = 0;
        break;
    case 1:
        fraction = 0xFFFFFFFFF;
        break;
    case 2:
        fraction = 0x800000000 | pick(4);
        break;
    case 3: // a tie's pattern (a few top bits, a one, zeros) and a last bit
        fraction = 0x800000000 | (std::uint64_t{1} << (12 + pick(23))) | pick(2);
        break;
    case 4:
    case 5:
        fraction >>= pick(36); // unnormalised
        break;
    case 6:
    case 7:
    case 8:
    case 9: // a few bits only: products and sums land on ties
        fraction = (fraction | 0x800000000) & ~((std::uint64_t{1} << (24 + pick(12))) - 1);
        break;
    default:
        fraction |= 0x800000000;
        break;
    }
    const FloatBits sign = pick(2) == 0 ? 0 : FloatBits{1} << 47;
    const FloatBits junk = pick(8) == 0 ? random() << 48 : 0; // bits above 47, ignored
    return junk | sign | (FloatBits(exponent) << 36) | fraction;
}

std::string hex(FloatBits value) {
    char text[24];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(value));
    return text;
}

TEST(SicFloat, AgreesWithTheExactModelOnRandomOperands) {
    std::mt19937_64 random(31);
    constexpr int rounds = 100000;
    int failures = 0;
    const auto check = [&failures](const char* what, FloatBits a, FloatBits b, FloatResult got,
                                   FloatResult expected) {
        if (got.fault != expected.fault ||
            (expected.fault == FloatFault::none && got.value != expected.value)) {
            if (++failures <= 10) {
                ADD_FAILURE() << what << " " << hex(a) << " " << hex(b) << ": " << hex(got.value)
                              << " fault " << int(got.fault) << ", expected " << hex(expected.value)
                              << " fault " << int(expected.fault);
            }
        }
    };
    for (int round = 0; round < rounds; ++round) {
        const int near = static_cast<int>(random() % 2048);
        const FloatBits a = randomOperand(random, near);
        const FloatBits b = randomOperand(random, near);
        const Exact x = decode(a);
        const Exact y = decode(b);
        check("ADDF", a, b, addFloat(a, b), applyModel(Op::add, a, b));
        check("SUBF", a, b, subtractFloat(a, b), applyModel(Op::subtract, a, b));
        check("MULF", a, b, multiplyFloat(a, b), applyModel(Op::multiply, a, b));
        check("DIVF", a, b, divideFloat(a, b), applyModel(Op::divide, a, b));
        check("NORM", a, 0, normalizeFloat(a), modelRound(x, false));
        if (compareFloat(a, b) != modelCompare(x, y) && ++failures <= 10) {
            ADD_FAILURE() << "COMPF " << hex(a) << " " << hex(b);
        }
        const FixResult fixed = fixFloat(a);
        const FixResult fixExpected = modelFix(x);
        if ((fixed.fault != fixExpected.fault ||
             (fixExpected.fault == FloatFault::none && fixed.value != fixExpected.value)) &&
            ++failures <= 10) {
            ADD_FAILURE() << "FIX " << hex(a) << ": " << fixed.value;
        }
        const auto integer = static_cast<std::int32_t>(random() >> 40) - 0x800000;
        const bool negative = integer < 0;
        const FloatResult floated = modelRound(
            {negative,
             Natural(static_cast<std::uint64_t>(negative ? -std::int64_t{integer} : integer)), 0},
            false);
        if (floatFromInteger(integer) != floated.value && ++failures <= 10) {
            ADD_FAILURE() << "FLOAT " << integer;
        }
    }
    EXPECT_EQ(failures, 0);
}

} // namespace
} // namespace zendrel
