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

// The load map of a list of sections and a table: every section with its load address and length,
// each followed by the table entries whose values lie strictly between its load address and the
// next section's (above the last section's, for the last), in table order. The entries are found
// without a walk of the whole table for each section (by address when the load addresses ascend,
// through an order of the table by value otherwise), and the text's exact size is known before
// any of it is written.
class LoadMap {
  public:
    LoadMap(const std::vector<std::unique_ptr<ControlSection>>& sections, const SymbolTable& table);

    // The number of characters that appendTo appends.
    [[nodiscard]] std::size_t size() const { return size_; }
    void appendTo(std::string& reportText) const;

  private:
    void findBlocksInOrder();
    void findBlocksByValue();

    const std::vector<std::unique_ptr<ControlSection>>& sections_;
    const SymbolTable& table_;
    // Every section's listed entries (positions in the table), in table order, one section after
    // the other; blockEnds_[s] is where section s's entries end.
    std::vector<std::uint32_t> listed_;
    std::vector<std::size_t> blockEnds_;
    std::size_t size_ = 0;
};

// Appends the load map (see LoadMap).
void appendLoadMap(std::string& reportText,
                   const std::vector<std::unique_ptr<ControlSection>>& sections,
                   const SymbolTable& table);

// The memory dump over the loaded range from `startAddress`, with a margin on both sides.
void appendMemoryDump(std::string& reportText, const MemoryImage& image, std::int32_t startAddress);
// The number of characters that appendMemoryDump appends.
std::size_t memoryDumpSize(const MemoryImage& image, std::int32_t startAddress);

// The load address and the address of the first executable instruction.
void appendClosingLines(std::string& reportText, std::int32_t startAddress,
                        std::int32_t executionAddress);
// The number of characters that appendClosingLines appends.
std::size_t closingLinesSize(std::int32_t startAddress, std::int32_t executionAddress);

} // namespace zendrel
