// The limits of the machine the loader loads for.
#pragma once

#include <cstdint>

namespace zendrel {

// Size of the SIC/XE address space (addresses 0 to FFFFF), which the memory image covers whole.
inline constexpr std::int64_t memorySize = 0x100000;

} // namespace zendrel
