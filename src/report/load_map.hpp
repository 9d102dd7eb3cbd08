// The report's first part: every section with its load address and length, each followed by the
// table entries whose values lie strictly inside its block.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "objfile/control_section.hpp"
#include "objfile/symbol_table.hpp"
#include "report/spill.hpp"

namespace zendrel {

// Calls `section(s)` for each section in list order, and after it `symbol(entry)` for each entry of
// its block: the table entries whose values lie above its load address and below the next
// section's load address (with no upper bound for the last section), in table order. These are
// the load map's rows; the report and every other view of the map take them from here.
template <class SectionRow, class SymbolRow>
void visitLoadMap(const std::vector<std::unique_ptr<ControlSection>>& sections,
                  const SymbolTable& table, SectionRow section, SymbolRow symbol) {
    // The entries ordered by value, then by position, so that each block is one range of them,
    // found by two binary searches instead of a walk of the whole table for every section. Each
    // key holds the value (moved to the unsigned range, so that the order is that of the signed
    // values) above the entry's position.
    const std::span<const SymbolEntry> entries = table.entries();
    const auto key = [](std::int32_t value, std::uint32_t position) {
        const std::uint32_t biased = static_cast<std::uint32_t>(value) ^ 0x80000000U;
        return (std::uint64_t{biased} << 32U) | position;
    };
    std::vector<std::uint64_t> byValue(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        byValue[i] = key(entries[i].value, static_cast<std::uint32_t>(i));
    }
    std::sort(byValue.begin(), byValue.end());

    std::vector<std::uint32_t> block;
    for (std::size_t s = 0; s < sections.size(); ++s) {
        section(s);
        // Above the load address, and below the next section's unless this one is the last.
        const auto first = std::upper_bound(byValue.begin(), byValue.end(),
                                            key(sections[s]->loadAddress, 0xFFFFFFFFU));
        const auto last = s + 1 == sections.size()
                              ? byValue.end()
                              : std::lower_bound(byValue.begin(), byValue.end(),
                                                 key(sections[s + 1]->loadAddress, 0));
        if (first >= last) {
            continue;
        }
        block.clear();
        for (auto it = first; it != last; ++it) {
            block.push_back(static_cast<std::uint32_t>(*it & 0xFFFFFFFFU));
        }
        std::sort(block.begin(), block.end()); // back in table order
        for (const std::uint32_t index : block) {
            symbol(entries[index]);
        }
    }
}

// Appends the load map of `sections` and `table` (the rows visitLoadMap gives) to `reportText`.
// The last line, of dashes, has no line end. `spill`, when given, is called after every line.
void appendLoadMap(std::string& reportText,
                   const std::vector<std::unique_ptr<ControlSection>>& sections,
                   const SymbolTable& table, const Spill& spill = {});

} // namespace zendrel
