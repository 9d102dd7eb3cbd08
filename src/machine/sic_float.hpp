// The SIC/XE machine's 48-bit floating-point arithmetic: the F register's ADDF, SUBF, MULF, DIVF,
// COMPF, FLOAT, FIX and NORM, computed exactly on integers.
//
// A value is 48 bits: the sign (bit 47), the exponent (bits 46-36, excess 1024) and the fraction
// (bits 35-0, the binary point at its left): (-1)^sign * fraction * 2^(exponent - 1024). A result
// is normalised (the fraction's top bit is 1) unless it is zero, which is all zeros: never a
// negative zero. An operand is taken by its exact value, whatever its form: an unnormalised
// fraction counts as it stands, and a zero fraction is zero whatever its sign and exponent.
//
// ADDF, SUBF, MULF and DIVF round the exact result to nearest, ties to even, into 36 fraction
// bits; a result whose exponent is then below 0 is zero, one above 2047 an overflow. Bits above
// 47 of an argument are ignored; every result has them zero. On a fault the value is 0 and means
// nothing.
#pragma once

#include <cstdint>

namespace zendrel {

using FloatBits = std::uint64_t; // the 48-bit value in the low bits

enum class FloatFault : std::uint8_t { none, overflow, divisionByZero, outOfRange };

struct FloatResult {
    FloatBits value;
    FloatFault fault;
};

FloatResult addFloat(FloatBits a, FloatBits b);
FloatResult subtractFloat(FloatBits a, FloatBits b); // a - b
FloatResult multiplyFloat(FloatBits a, FloatBits b);
FloatResult divideFloat(FloatBits a, FloatBits b); // a / b; divisionByZero when b's value is 0

// -1, 0 or 1 as a's value is below, equal to or above b's (a negative zero equals zero).
int compareFloat(FloatBits a, FloatBits b);

// FLOAT: the low 24 bits of `value` as a two's-complement integer, converted exactly.
FloatBits floatFromInteger(std::int32_t value);

struct FixResult {
    std::int32_t value;
    FloatFault fault;
};

// FIX: the value truncated toward zero; outOfRange when that does not fit 24-bit two's complement.
FixResult fixFloat(FloatBits value);

// NORM: the same value normalised (zero when it is zero or its exponent would fall below 0).
FloatResult normalizeFloat(FloatBits value);

} // namespace zendrel
