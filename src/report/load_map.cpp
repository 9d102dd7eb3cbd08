/*
 * The map's rows come from visitLoadMap, which calls back once for a section and then for the
 * symbols of its block; the two callbacks here only format. Each completes its line in the report
 * before `spill` sees it, and the heading and closing dashes do not call `spill`.
 */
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

    visitLoadMap(
        sections, table,
        [&](std::size_t s) {
            const ControlSection& section = *sections[s];
            reportText += section.name;
            // The name goes straight to the report, so the array holds only what follows it. A
            // six-character name plus 19 blanks puts the address at column 25, under its heading.
            char line[19 + maxHexDigits + 8 + maxHexDigits + 2];
            char* end = blanks(line, 19);
            end = writeHex(end, static_cast<std::uint32_t>(section.loadAddress), 4);
            end = blanks(end, 8);
            end = writeHex(end, static_cast<std::uint32_t>(section.length), 4);
            reportText.append(line, lineEnd(end));
            if (spill) {
                spill(reportText);
            }
        },
        [&](const SymbolEntry& entry) {
            const std::string_view name = entry.name.view();
            // Sized for the longest name and number, as nothing checks bounds while writing. Here
            // 13 blanks, a six-character name and 6 more also reach column 25; a seventh character
            // shifts the address by one.
            char line[13 + SymbolName::capacity + 6 + maxHexDigits + 2];
            char* end = blanks(line, 13);
            end = std::copy(name.begin(), name.end(), end);
            end = blanks(end, 6);
            end = writeHex(end, static_cast<std::uint32_t>(entry.value), 4);
            reportText.append(line, lineEnd(end));
            if (spill) {
                spill(reportText);
            }
        });
    reportText += dashes;
}

} // namespace zendrel
