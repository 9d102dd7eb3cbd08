// The report's second part: a hexadecimal dump of the memory image over the loaded range with a
// margin on both sides, then the closing lines with the load address and the first executable
// instruction.
#pragma once

#include <cstdint>
#include <string>

#include "link/memory_image.hpp"
#include "report/spill.hpp"

namespace zendrel {

// The dump's rows of 16 addresses: from the row before the one that holds the start address to 2
// to 32 addresses past the image's end address.
struct DumpRows {
    std::int64_t first = 0; // the first row's address
    std::int64_t count = 0;
};
DumpRows dumpRows(const MemoryImage& image, std::int32_t startAddress);

// Appends the dump heading and its rows (dumpRows). A cell shows the loaded byte,
// ".." for reserved space, "xx" outside every section. `spill`, when given, is called after every
// row.
void appendMemoryDump(std::string& reportText, const MemoryImage& image, std::int32_t startAddress,
                      const Spill& spill = {});

// Appends the load address and the address of the first executable instruction; the report then
// ends with an empty line.
void appendClosingLines(std::string& reportText, std::int32_t startAddress,
                        std::int32_t executionAddress);

} // namespace zendrel
