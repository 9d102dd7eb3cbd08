#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/memory_image.hpp"
#include "objfile/control_section.hpp"

namespace zendrel {

// Upper-case hexadecimal of `value`, zeros in front up to `minDigits`; wider values in full.
std::string formatHex(std::uint32_t value, int minDigits);

// The load map: every section with its load address and length, each followed by the table
// entries whose values lie strictly between its load address and the next section's.
void appendLoadMap(std::string& reportText,
                   const std::vector<std::unique_ptr<ControlSection>>& sections,
                   const SymbolTable& table);

// The memory dump over the loaded range from `startAddress`, with a margin on both sides.
void appendMemoryDump(std::string& reportText, const MemoryImage& image, std::int32_t startAddress);

// The load address and the address of the first executable instruction.
void appendClosingLines(std::string& reportText, std::int32_t startAddress,
                        std::int32_t executionAddress);

} // namespace zendrel
