#include "report/report_text.hpp"

#include <algorithm>
#include <numeric>

namespace zendrel {

namespace {

constexpr std::string_view dashes43 = "-------------------------------------------";

void appendHex(std::string& out, std::uint32_t value, int minDigits) {
    static constexpr char digits[] = "0123456789ABCDEF";
    char buffer[8];
    int count = 0;
    do {
        buffer[count++] = digits[value & 0xFU];
        value >>= 4U;
    } while (value != 0);
    for (int pad = count; pad < minDigits; ++pad) {
        out.push_back('0');
    }
    while (count > 0) {
        out.push_back(buffer[--count]);
    }
}

} // namespace

std::string formatHex(std::uint32_t value, int minDigits) {
    std::string text;
    appendHex(text, value, minDigits);
    return text;
}

void appendLoadMap(std::string& reportText,
                   const std::vector<std::unique_ptr<ControlSection>>& sections,
                   const SymbolTable& table) {
    reportText += "Section      Symbol      Address     Length\r\n";
    reportText += dashes43;
    reportText += "\r\n";

    // The table's entries ordered by value (and by table order among equal values), so that each
    // section's block is found by two binary searches instead of a walk of the whole table.
    const std::vector<SymbolEntry>& entries = table.entries();
    std::vector<std::size_t> byValue(entries.size());
    std::iota(byValue.begin(), byValue.end(), std::size_t{0});
    std::stable_sort(byValue.begin(), byValue.end(), [&](std::size_t a, std::size_t b) {
        return entries[a].value < entries[b].value;
    });
    const auto valueOf = [&](std::size_t index) { return entries[index].value; };

    std::vector<std::size_t> block;
    for (std::size_t s = 0; s < sections.size(); ++s) {
        const ControlSection& section = *sections[s];
        reportText += section.name;
        reportText.append(19, ' ');
        appendHex(reportText, static_cast<std::uint32_t>(section.loadAddress), 4);
        reportText.append(8, ' ');
        appendHex(reportText, static_cast<std::uint32_t>(section.length), 4);
        reportText += "\r\n";

        // Entries with load address < value, and value < the next section's load address unless
        // this section is the last.
        const auto first =
            std::upper_bound(byValue.begin(), byValue.end(), section.loadAddress,
                             [&](std::int32_t v, std::size_t index) { return v < valueOf(index); });
        auto last = byValue.end();
        if (s + 1 < sections.size()) {
            last = std::lower_bound(
                byValue.begin(), byValue.end(), sections[s + 1]->loadAddress,
                [&](std::size_t index, std::int32_t v) { return valueOf(index) < v; });
        }
        if (first >= last) {
            continue;
        }
        block.assign(first, last);
        std::sort(block.begin(), block.end());
        for (const std::size_t index : block) {
            reportText.append(13, ' ');
            reportText += entries[index].name;
            reportText.append(6, ' ');
            appendHex(reportText, static_cast<std::uint32_t>(entries[index].value), 4);
            reportText += "\r\n";
        }
    }
    reportText += dashes43;
}

void appendMemoryDump(std::string& reportText, const MemoryImage& image,
                      std::int32_t startAddress) {
    reportText += "\r\n\r\nAddress      Contents\r\n-------------------------------\r\n";
    const std::int64_t start = startAddress;
    // The multiple of 16 at or below the start address, one row earlier.
    const std::int64_t firstRow = start - (((start % 16) + 16) % 16) - 16;
    const std::int64_t rowCount = (image.endAddress - start + 48) / 16;
    reportText.reserve(reportText.size() + static_cast<std::size_t>(rowCount) * 53 + 128);
    for (std::int64_t row = 0; row < rowCount; ++row) {
        const std::int64_t rowAddress = firstRow + row * 16;
        appendHex(reportText, static_cast<std::uint32_t>(rowAddress), 4);
        reportText.append(7, ' ');
        for (std::int64_t position = 0; position < 16; ++position) {
            if (position % 4 == 0) {
                reportText.append(2, ' ');
            }
            const std::int64_t address = rowAddress + position;
            switch (image.stateAt(address)) {
            case ByteState::Loaded:
                appendHex(reportText, image.byteAt(address), 2);
                break;
            case ByteState::Reserved:
                reportText += "..";
                break;
            default:
                reportText += "xx";
                break;
            }
        }
        reportText += "\r\n";
    }
}

void appendClosingLines(std::string& reportText, std::int32_t startAddress,
                        std::int32_t executionAddress) {
    reportText += "\r\n\r\nProgram loaded at address: ";
    appendHex(reportText, static_cast<std::uint32_t>(startAddress), 4);
    reportText += "\r\nFirst executable instruction at: ";
    appendHex(reportText, static_cast<std::uint32_t>(executionAddress), 4);
    reportText += "\r\n\r\n";
}

} // namespace zendrel
