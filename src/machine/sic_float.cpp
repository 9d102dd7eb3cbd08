#include "machine/sic_float.hpp"

#include <bit>
#include <utility>

namespace zendrel {

namespace {

constexpr FloatBits wordMask = (FloatBits{1} << 48) - 1;
constexpr int fractionBits = 36;
constexpr std::uint64_t fractionMask = (std::uint64_t{1} << fractionBits) - 1;
constexpr int largestExponent = 2047;
// A value is magnitude * 2^scale with scale = exponent - exponentOffset: the 1024 of the excess
// and the 36 places of the binary point.
constexpr int exponentOffset = 1024 + fractionBits;

// An operand by its exact value: magnitude * 2^scale, the magnitude normalised to 36 bits (its
// bit 35 set) or 0 for zero. The scale may lie below what a result can hold.
struct Operand {
    bool negative;
    std::uint64_t magnitude;
    int scale;
};

Operand unpack(FloatBits bits) {
    bits &= wordMask;
    std::uint64_t magnitude = bits & fractionMask;
    if (magnitude == 0) {
        return {false, 0, 0};
    }
    const int exponent = static_cast<int>((bits >> fractionBits) & 0x7FF);
    const int shift = std::countl_zero(magnitude) - (64 - fractionBits);
    magnitude <<= shift;
    return {(bits >> 47) != 0, magnitude, exponent - exponentOffset - shift};
}

// The value magnitude * 2^scale, plus less than one unit of bit 0 when `inexact` (what a shift
// dropped), rounded to nearest, ties to even, into 36 bits and packed. `inexact` is set only
// with a magnitude wider than 36 bits, so that it falls among the bits rounded away.
FloatResult roundAndPack(bool negative, std::uint64_t magnitude, int scale, bool inexact) {
    if (magnitude == 0) {
        return {0, FloatFault::none};
    }
    const int width = static_cast<int>(std::bit_width(magnitude));
    if (width > fractionBits) {
        const int dropped = width - fractionBits;
        const std::uint64_t rest = magnitude & ((std::uint64_t{1} << dropped) - 1);
        const std::uint64_t half = std::uint64_t{1} << (dropped - 1);
        magnitude >>= dropped;
        scale += dropped;
        const bool up = rest > half || (rest == half && (inexact || (magnitude & 1) != 0));
        if (up) {
            ++magnitude;
            if (magnitude > fractionMask) { // the carry made a 37th bit: 2^36
                magnitude >>= 1;
                ++scale;
            }
        }
    } else {
        magnitude <<= fractionBits - width;
        scale -= fractionBits - width;
    }
    const int exponent = scale + exponentOffset;
    if (exponent > largestExponent) {
        return {0, FloatFault::overflow};
    }
    if (exponent < 0) {
        return {0, FloatFault::none};
    }
    const FloatBits sign = negative ? FloatBits{1} << 47 : 0;
    return {sign | (static_cast<FloatBits>(exponent) << fractionBits) | (magnitude & fractionMask),
            FloatFault::none};
}

FloatResult addOperands(Operand x, Operand y) {
    if (y.magnitude == 0) {
        return roundAndPack(x.negative, x.magnitude, x.scale, false);
    }
    if (x.magnitude == 0) {
        return roundAndPack(y.negative, y.magnitude, y.scale, false);
    }
    if (y.scale > x.scale || (y.scale == x.scale && y.magnitude > x.magnitude)) {
        std::swap(x, y); // x is the larger in magnitude
    }
    // 26 places below the 36 bits (bits 26-61, room for a carry above): a shift of y by up to 26
    // is exact; a longer one leaves y's top bit below the bits that decide the rounding, what it
    // drops counted as `inexact`.
    constexpr int guardBits = 26;
    const std::uint64_t larger = x.magnitude << guardBits;
    std::uint64_t smaller = y.magnitude << guardBits;
    const int distance = x.scale - y.scale;
    bool inexact = false;
    if (distance >= 62) { // smaller < 2^62: shifted out whole
        smaller = 0;
        inexact = true;
    } else if (distance > 0) {
        inexact = (smaller & ((std::uint64_t{1} << distance) - 1)) != 0;
        smaller >>= distance;
    }
    const int scale = x.scale - guardBits;
    if (x.negative == y.negative) {
        return roundAndPack(x.negative, larger + smaller, scale, inexact);
    }
    // larger - (smaller + d) with 0 < d < 1 is (larger - smaller - 1) + (1 - d).
    return roundAndPack(x.negative, larger - smaller - (inexact ? 1 : 0), scale, inexact);
}

} // namespace

FloatResult addFloat(FloatBits a, FloatBits b) {
    return addOperands(unpack(a), unpack(b));
}

FloatResult subtractFloat(FloatBits a, FloatBits b) {
    Operand y = unpack(b);
    y.negative = !y.negative;
    return addOperands(unpack(a), y);
}

FloatResult multiplyFloat(FloatBits a, FloatBits b) {
    const Operand x = unpack(a);
    const Operand y = unpack(b);
    if (x.magnitude == 0 || y.magnitude == 0) {
        return {0, FloatFault::none};
    }
    // The 72-bit product as x * yHigh * 2^18 + x * yLow, each part below 2^54; kept as the
    // product over 2^8 (below 2^64), the 8 bits dropped counted as `inexact`.
    const std::uint64_t high = x.magnitude * (y.magnitude >> 18);
    const std::uint64_t low = x.magnitude * (y.magnitude & 0x3FFFF);
    const std::uint64_t product = (high << 10) + (low >> 8);
    return roundAndPack(x.negative != y.negative, product, x.scale + y.scale + 8,
                        (low & 0xFF) != 0);
}

FloatResult divideFloat(FloatBits a, FloatBits b) {
    const Operand x = unpack(a);
    const Operand y = unpack(b);
    if (y.magnitude == 0) {
        return {0, FloatFault::divisionByZero};
    }
    if (x.magnitude == 0) {
        return {0, FloatFault::none};
    }
    // The quotient to 54 places below the binary point, 27 at a time (each dividend below 2^63),
    // between 2^53 and 2^55; a remainder left over is counted as `inexact`.
    constexpr int step = 27;
    const std::uint64_t first = x.magnitude << step;
    const std::uint64_t second = (first % y.magnitude) << step;
    const std::uint64_t quotient = ((first / y.magnitude) << step) | (second / y.magnitude);
    return roundAndPack(x.negative != y.negative, quotient, x.scale - y.scale - 2 * step,
                        second % y.magnitude != 0);
}

int compareFloat(FloatBits a, FloatBits b) {
    const Operand x = unpack(a);
    const Operand y = unpack(b);
    const auto signOf = [](const Operand& o) { return o.magnitude == 0 ? 0 : o.negative ? -1 : 1; };
    const int xSign = signOf(x);
    const int ySign = signOf(y);
    if (xSign != ySign) {
        return xSign < ySign ? -1 : 1;
    }
    if (x.scale == y.scale && x.magnitude == y.magnitude) {
        return 0;
    }
    const bool xLarger = x.scale > y.scale || (x.scale == y.scale && x.magnitude > y.magnitude);
    return xLarger ? xSign : -xSign;
}

FloatBits floatFromInteger(std::int32_t value) {
    const std::uint32_t word = static_cast<std::uint32_t>(value) & 0xFFFFFF;
    const bool negative = (word & 0x800000) != 0;
    const std::uint64_t magnitude = negative ? 0x1000000 - word : word;
    return roundAndPack(negative, magnitude, 0, false).value; // at most 2^23: exact
}

FixResult fixFloat(FloatBits value) {
    const Operand x = unpack(value);
    if (x.magnitude == 0) {
        return {0, FloatFault::none};
    }
    // A normalised magnitude is at least 2^35: with a scale of 0 or more it is far too large.
    if (x.scale >= 0) {
        return {0, FloatFault::outOfRange};
    }
    const std::uint64_t truncated = x.scale <= -64 ? 0 : x.magnitude >> -x.scale;
    const std::uint64_t limit = x.negative ? 0x800000 : 0x7FFFFF;
    if (truncated > limit) {
        return {0, FloatFault::outOfRange};
    }
    const auto magnitude = static_cast<std::int32_t>(truncated);
    return {x.negative ? -magnitude : magnitude, FloatFault::none};
}

FloatResult normalizeFloat(FloatBits value) {
    const Operand x = unpack(value);
    return roundAndPack(x.negative, x.magnitude, x.scale, false); // 36 bits: never rounded
}

} // namespace zendrel
