#include "report/load_map.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "common/format_hex.hpp"

namespace zendrel {

namespace {

// Each line is put together in a small array and appended to the report at once.
char* blanks(char* out, std::size_t count) {
    return std::fill_n(out, count, ' ');
}
char* lineEnd(char* out) {
    out[0] = '\r';
    out[1] = '\n';
    return out + 2;
}

} // namespace

void appendLoadMap(std::string& reportText,
                   const std::vector<std::unique_ptr<ControlSection>>& sections,
                   const SymbolTable& table, const Spill& spill) {
    constexpr std::string_view dashes = "-------------------------------------------";
    reportText += "Section      Symbol      Address     Length\r\n";
    reportText += dashes;
    reportText += "\r\n";

    // The entries ordered by value, then by position, so that each block is one range of them,
    // found by two binary searches instead of a walk of the whole table for every section. Each
    // key holds the value (moved to the unsigned range, so that the order is that of the signed
    // values) above the entry's position.
    const std::vector<SymbolEntry>& entries = table.entries();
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
        const ControlSection& section = *sections[s];
        reportText += section.name;
        char line[19 + maxHexDigits + 8 + maxHexDigits + 2];
        char* end = blanks(line, 19);
        end = writeHex(end, static_cast<std::uint32_t>(section.loadAddress), 4);
        end = blanks(end, 8);
        end = writeHex(end, static_cast<std::uint32_t>(section.length), 4);
        reportText.append(line, lineEnd(end));
        if (spill) {
            spill(reportText);
        }

        // Above the load address, and below the next section's unless this one is the last.
        const auto first =
            std::upper_bound(byValue.begin(), byValue.end(), key(section.loadAddress, 0xFFFFFFFFU));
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
            const SymbolEntry& entry = entries[index];
            const std::string_view name = entry.name.view();
            char line[13 + SymbolName::capacity + 6 + maxHexDigits + 2];
            char* end = blanks(line, 13);
            end = std::copy(name.begin(), name.end(), end);
            end = blanks(end, 6);
            end = writeHex(end, static_cast<std::uint32_t>(entry.value), 4);
            reportText.append(line, lineEnd(end));
            if (spill) {
                spill(reportText);
            }
        }
    }
    reportText += dashes;
}

} // namespace zendrel
