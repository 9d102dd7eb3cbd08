#include "report/report_text.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>

namespace zendrel {

namespace {

constexpr std::string_view mapHeading = "Section      Symbol      Address     Length\r\n"
                                        "-------------------------------------------\r\n";
constexpr std::string_view dashes43 = "-------------------------------------------";
constexpr std::string_view dumpHeading =
    "\r\n\r\nAddress      Contents\r\n-------------------------------\r\n";
constexpr std::string_view loadedAt = "\r\n\r\nProgram loaded at address: ";
constexpr std::string_view firstInstruction = "\r\nFirst executable instruction at: ";
constexpr std::string_view reportEnd = "\r\n\r\n";

constexpr char hexDigits[] = "0123456789ABCDEF";

// The number of digits formatHex writes.
std::size_t hexWidth(std::uint32_t value, int minDigits) {
    const auto digits = static_cast<std::size_t>((std::bit_width(value | 1U) + 3) / 4);
    return std::max(digits, static_cast<std::size_t>(minDigits));
}

// The two hex digits of every byte value.
constexpr std::array<char, 512> bytePairs = [] {
    std::array<char, 512> pairs{};
    for (std::size_t b = 0; b < 256; ++b) {
        pairs[2 * b] = hexDigits[b >> 4U];
        pairs[2 * b + 1] = hexDigits[b & 0xFU];
    }
    return pairs;
}();

char* putHex(char* out, std::uint32_t value, int minDigits) {
    const std::size_t width = hexWidth(value, minDigits);
    // Two digits at a time from the last, then the first one when the width is odd.
    std::size_t i = width;
    for (; i >= 2; i -= 2, value >>= 8U) {
        std::memcpy(out + i - 2, &bytePairs[std::size_t{2} * (value & 0xFFU)], 2);
    }
    if (i == 1) {
        out[0] = hexDigits[value & 0xFU];
    }
    return out + width;
}

char* put(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// The name's characters; its eight bytes are copied whole (those past the name are written over
// by what follows).
char* putName(char* out, const SymbolName& name) {
    const std::uint64_t word = name.word();
    std::memcpy(out, &word, sizeof word);
    return out + name.size();
}

char* putBlanks(char* out, std::size_t count) {
    std::memset(out, ' ', count);
    return out + count;
}

// The cells of a dump row of sixteen loaded bytes: four groups of two blanks and four bytes in hex.
char* putLoadedCells(char* out, const std::uint8_t* bytes) {
    for (std::size_t group = 0; group < 4; ++group) {
        out = putBlanks(out, 2);
        for (std::size_t k = 0; k < 4; ++k) {
            std::memcpy(out, &bytePairs[std::size_t{2} * bytes[4 * group + k]], 2);
            out += 2;
        }
    }
    return out;
}

// Rows of the dump: from the multiple of 16 at or below the start address, one row earlier.
struct DumpRows {
    std::int64_t first = 0;
    std::int64_t count = 0;
};

DumpRows dumpRows(const MemoryImage& image, std::int32_t startAddress) {
    const std::int64_t start = startAddress;
    return DumpRows{start - (((start % 16) + 16) % 16) - 16, (image.endAddress - start + 48) / 16};
}

// Whether the sixteen states from `states` on are all Loaded.
bool allLoaded(const ByteState* states) {
    static constexpr std::uint64_t loaded8 = 0x0101010101010101ULL * 2; // Loaded is 2
    static_assert(static_cast<int>(ByteState::Loaded) == 2);
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::memcpy(&low, states, 8);
    std::memcpy(&high, states + 8, 8);
    return low == loaded8 && high == loaded8;
}

// Address, 7 blanks, 4 groups of 2 blanks and 4 cells of 2 characters, CR LF.
constexpr std::size_t rowTail = 7 + 4 * (2 + 4 * 2) + 2;

} // namespace

std::string formatHex(std::uint32_t value, int minDigits) {
    std::string text(hexWidth(value, minDigits), '0');
    putHex(text.data(), value, minDigits);
    return text;
}

LoadMap::LoadMap(const std::vector<std::unique_ptr<ControlSection>>& sections,
                 const SymbolTable& table)
    : sections_(sections), table_(table) {
    const bool ascending =
        std::is_sorted(sections.begin(), sections.end(), [](const auto& a, const auto& b) {
            return a->loadAddress < b->loadAddress;
        });
    if (ascending) {
        findBlocksInOrder();
    } else {
        findBlocksByValue();
    }
    size_ = mapHeading.size() + dashes43.size();
    for (const auto& section : sections) {
        size_ += section->name.size() + 19 +
                 hexWidth(static_cast<std::uint32_t>(section->loadAddress), 4) + 8 +
                 hexWidth(static_cast<std::uint32_t>(section->length), 4) + 2;
    }
    const auto& entries = table.entries();
    for (const std::uint32_t index : listed_) {
        const SymbolEntry& entry = entries[index];
        size_ +=
            13 + entry.name.size() + 6 + hexWidth(static_cast<std::uint32_t>(entry.value), 4) + 2;
    }
}

// Load addresses that never go down along the list: the blocks (load address, next load address)
// follow one another without overlapping, so each entry lies in at most one, found by a binary
// search over the load addresses. A stable distribution by block then keeps table order.
void LoadMap::findBlocksInOrder() {
    const auto& entries = table_.entries();
    const std::size_t count = sections_.size();
    constexpr auto none = static_cast<std::size_t>(-1);
    std::vector<std::int32_t> loads(count);
    for (std::size_t s = 0; s < count; ++s) {
        loads[s] = sections_[s]->loadAddress;
    }
    // Whether `value` lies in block s: above its load address and below the next one.
    const auto inBlock = [&](std::size_t s, std::int32_t value) {
        return s < count && loads[s] < value && (s + 1 == count || value < loads[s + 1]);
    };
    std::size_t recent = 0; // a table lists a section's symbols together: try its block first
    const auto blockOf = [&](std::int32_t value) {
        std::size_t s = recent;
        if (!inBlock(s, value) && !inBlock(++s, value)) {
            // The last section whose load address is below the value: its block is the only one
            // that can hold it, if the next section's load address is above the value.
            const auto above = std::lower_bound(loads.begin(), loads.end(), value);
            s = static_cast<std::size_t>(above - loads.begin());
            if (s == 0 || !inBlock(--s, value)) {
                return none;
            }
        }
        recent = s;
        return s;
    };

    // The usual table lists each block's entries after those of the blocks before it: then they
    // are taken in one walk, as they come.
    listed_.reserve(entries.size());
    blockEnds_.assign(count, 0);
    std::size_t closed = 0; // the block being filled: those before it are complete
    bool inOrder = true;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t s = blockOf(entries[i].value);
        if (s == none) {
            continue;
        }
        if (s < closed) {
            inOrder = false; // an entry of a block already complete
            break;
        }
        for (; closed < s; ++closed) {
            blockEnds_[closed] = listed_.size();
        }
        closed = s;
        listed_.push_back(static_cast<std::uint32_t>(i));
    }
    if (inOrder) {
        for (; closed < count; ++closed) {
            blockEnds_[closed] = listed_.size();
        }
        return;
    }

    // Any other order: every entry's block first, then the entries distributed by block, each
    // block's in table order.
    constexpr auto noBlock = static_cast<std::uint32_t>(-1);
    std::vector<std::uint32_t> blockOfEntry(entries.size(), noBlock);
    std::vector<std::size_t> starts(count + 1, 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t s = blockOf(entries[i].value);
        if (s != none) {
            blockOfEntry[i] = static_cast<std::uint32_t>(s);
            ++starts[s + 1];
        }
    }
    for (std::size_t s = 0; s < count; ++s) {
        starts[s + 1] += starts[s];
    }
    listed_.assign(starts[count], 0);
    blockEnds_.assign(starts.begin() + 1, starts.end());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (blockOfEntry[i] != noBlock) {
            listed_[starts[blockOfEntry[i]]++] = static_cast<std::uint32_t>(i);
        }
    }
}

// Load addresses in any order: blocks may overlap, and an entry may be listed under several
// sections. Each block is found by two binary searches in the table ordered by value (then by
// position), and its entries are put back in table order.
void LoadMap::findBlocksByValue() {
    const auto& entries = table_.entries();
    const auto biased = [](std::int32_t value) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(value) ^ 0x80000000U);
    };
    std::vector<std::uint64_t> byValue(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        byValue[i] = (biased(entries[i].value) << 32U) | i;
    }
    std::sort(byValue.begin(), byValue.end());

    blockEnds_.reserve(sections_.size());
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        // Entries with load address < value, and value < the next section's load address unless
        // this section is the last.
        const auto first =
            std::upper_bound(byValue.begin(), byValue.end(),
                             (biased(sections_[s]->loadAddress) << 32U) | 0xFFFFFFFFU);
        auto last = byValue.end();
        if (s + 1 < sections_.size()) {
            last = std::lower_bound(byValue.begin(), byValue.end(),
                                    biased(sections_[s + 1]->loadAddress) << 32U);
        }
        const std::size_t begin = listed_.size();
        for (auto it = first; it < last; ++it) {
            listed_.push_back(static_cast<std::uint32_t>(*it & 0xFFFFFFFFU));
        }
        std::sort(listed_.begin() + static_cast<std::ptrdiff_t>(begin), listed_.end());
        blockEnds_.push_back(listed_.size());
    }
}

void LoadMap::writeTo(ReportWriter& writer) const {
    const auto& entries = table_.entries();
    writer.write(mapHeading);
    std::size_t k = 0;
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const ControlSection& section = *sections_[s];
        writer.write(section.name);
        char* out = writer.room();
        out = putBlanks(out, 19);
        out = putHex(out, static_cast<std::uint32_t>(section.loadAddress), 4);
        out = putBlanks(out, 8);
        out = putHex(out, static_cast<std::uint32_t>(section.length), 4);
        writer.advance(put(out, "\r\n"));
        for (; k < blockEnds_[s]; ++k) {
            // One piece per row: 13 + at most 7 + 6 + at most 8 + 2 characters.
            const SymbolEntry& entry = entries[listed_[k]];
            out = putBlanks(writer.room(), 13);
            out = putName(out, entry.name);
            out = putBlanks(out, 6);
            out = putHex(out, static_cast<std::uint32_t>(entry.value), 4);
            writer.advance(put(out, "\r\n"));
        }
    }
    writer.write(dashes43);
}

void LoadMap::appendTo(std::string& reportText) const {
    appendWritten(reportText, size_, [this](ReportWriter& writer) { writeTo(writer); });
}

void appendLoadMap(std::string& reportText,
                   const std::vector<std::unique_ptr<ControlSection>>& sections,
                   const SymbolTable& table) {
    LoadMap(sections, table).appendTo(reportText);
}

std::size_t memoryDumpSize(const MemoryImage& image, std::int32_t startAddress) {
    const DumpRows rows = dumpRows(image, startAddress);
    std::size_t size = dumpHeading.size();
    for (std::int64_t row = 0; row < rows.count; ++row) {
        size += hexWidth(static_cast<std::uint32_t>(rows.first + row * 16), 4) + rowTail;
    }
    return size;
}

void writeMemoryDump(ReportWriter& writer, const MemoryImage& image, std::int32_t startAddress) {
    // Each cell as its two characters, by state: Outside and any other state "xx", Reserved "..",
    // Loaded the byte in hex.
    static constexpr char outside[2] = {'x', 'x'};
    static constexpr char reserved[2] = {'.', '.'};

    const DumpRows rows = dumpRows(image, startAddress);
    writer.write(dumpHeading);
    const auto imageSize = static_cast<std::int64_t>(image.states.size());
    for (std::int64_t row = 0; row < rows.count; ++row) {
        const std::int64_t rowAddress = rows.first + row * 16;
        char* out = writer.room();
        out = putHex(out, static_cast<std::uint32_t>(rowAddress), 4);
        out = putBlanks(out, 7);
        const bool inside = rowAddress >= 0 && rowAddress + 16 <= imageSize;
        if (inside && allLoaded(image.states.data() + rowAddress)) {
            // The common row: sixteen loaded bytes.
            out = putLoadedCells(out, image.bytes.data() + rowAddress);
            writer.advance(put(out, "\r\n"));
            continue;
        }
        for (std::int64_t position = 0; position < 16; ++position) {
            if (position % 4 == 0) {
                out = putBlanks(out, 2);
            }
            const std::int64_t address = rowAddress + position;
            const char* cell = outside;
            if (inside || (address >= 0 && address < imageSize)) {
                const auto at = static_cast<std::size_t>(address);
                const ByteState state = image.states[at];
                cell = state == ByteState::Loaded     ? &bytePairs[std::size_t{2} * image.bytes[at]]
                       : state == ByteState::Reserved ? reserved
                                                      : outside;
            }
            std::memcpy(out, cell, 2);
            out += 2;
        }
        writer.advance(put(out, "\r\n"));
    }
}

void appendMemoryDump(std::string& reportText, const MemoryImage& image,
                      std::int32_t startAddress) {
    appendWritten(reportText, memoryDumpSize(image, startAddress),
                  [&](ReportWriter& writer) { writeMemoryDump(writer, image, startAddress); });
}

std::size_t closingLinesSize(std::int32_t startAddress, std::int32_t executionAddress) {
    return loadedAt.size() + hexWidth(static_cast<std::uint32_t>(startAddress), 4) +
           firstInstruction.size() + hexWidth(static_cast<std::uint32_t>(executionAddress), 4) +
           reportEnd.size();
}

void writeClosingLines(ReportWriter& writer, std::int32_t startAddress,
                       std::int32_t executionAddress) {
    writer.write(loadedAt);
    char* out = putHex(writer.room(), static_cast<std::uint32_t>(startAddress), 4);
    writer.advance(out);
    writer.write(firstInstruction);
    out = putHex(writer.room(), static_cast<std::uint32_t>(executionAddress), 4);
    writer.advance(out);
    writer.write(reportEnd);
}

void appendClosingLines(std::string& reportText, std::int32_t startAddress,
                        std::int32_t executionAddress) {
    appendWritten(
        reportText, closingLinesSize(startAddress, executionAddress),
        [&](ReportWriter& writer) { writeClosingLines(writer, startAddress, executionAddress); });
}

} // namespace zendrel
