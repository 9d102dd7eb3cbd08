// The limits of the machine the loader loads for, and of what one run reads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zendrel {

// Size of the SIC/XE address space (addresses 0 to FFFFF), which the memory image covers whole.
inline constexpr std::int64_t memorySize = 0x100000;

// The most text the input files of one run may hold together, 256 MiB: far more than any program
// that fits in memory (a program of 1 MiB of text records is about 2.2 MiB of text), and a bound
// on what pass 1 holds for any input.
inline constexpr std::size_t maximumInputText = std::size_t{256} << 20U;

// The most warnings one run shows: a program with the same slip in each of a million sections, or
// in each entry of a long record, would otherwise hold and print a million.
inline constexpr std::size_t maximumWarnings = 100;

} // namespace zendrel
