#include "link/relocation_listing.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <optional>

#include "common/format_hex.hpp"
#include "common/hex_field.hpp"
#include "common/terminal_text.hpp"
#include "objfile/records.hpp"
#include "objfile/source_file.hpp"

namespace zendrel {

namespace {

// Everything a line shows.
struct LineParts {
    std::string_view section;
    std::string_view file;
    std::uint32_t line = 0;
    std::uint32_t address = 0;
    std::uint32_t halfBytes = 0;
    bool add = false;
    std::string_view symbol;
    std::uint32_t value = 0;
    std::string_view before;
    std::string_view after;
};

// Upper-case hex digits of `value`, at least `digits` of them, into `buffer`.
std::string_view hexDigits(char (&buffer)[maxHexDigits], std::uint32_t value, int digits) {
    return {buffer, static_cast<std::size_t>(writeHex(buffer, value, digits) - buffer)};
}

// The line's text, piece by piece, handed to `put` (a string_view each); no piece is allocated.
// The names come from the input and the command line: they are shown as the terminal may take
// them (common/terminal_text).
template <class Put> void putLine(const LineParts& parts, Put put) {
    char number[10];
    char hex[maxHexDigits];
    putTerminalText(parts.section, put);
    put(" ");
    putTerminalText(parts.file, put);
    put(":");
    const auto decimal = std::to_chars(number, number + sizeof number, parts.line);
    put(std::string_view(number, static_cast<std::size_t>(decimal.ptr - number)));
    put(": ");
    put(hexDigits(hex, parts.address, 4));
    put(" ");
    put(hexDigits(hex, parts.halfBytes, 2));
    put(parts.add ? " +" : " -");
    putTerminalText(parts.symbol, put);
    put(" ");
    put(hexDigits(hex, parts.value, 4));
    put(": ");
    put(parts.halfBytes == 0 ? std::string_view("(none)") : parts.before);
    put(" -> ");
    put(parts.halfBytes == 0 ? std::string_view("(none)") : parts.after);
}

} // namespace

RelocationListing::RelocationListing(const RunState& state) {
    std::size_t records = 0;
    for (const auto& section : state.SectionList) {
        records += section->modifications.size();
    }
    symbols_.reserve(records);
    before_.reserve(records * 3); // a word's three bytes each, the usual field
}

void RelocationListing::add(const AppliedModification& applied) {
    symbols_.push_back(applied.symbolIndex);
    // The digits back into bytes, the upper half of an odd field's first byte 0 (never shown).
    const std::string& digits = applied.before;
    const std::size_t odd = digits.size() % 2;
    for (std::size_t k = 0; k < (digits.size() + 1) / 2; ++k) {
        const auto digit = [&](std::size_t at) {
            return at < odd ? 0 : hexDigitValue(digits[at - odd]);
        };
        before_.push_back(static_cast<std::uint8_t>(digit(2 * k) * 16 + digit(2 * k + 1)));
    }
}

void RelocationListing::write(std::ostream& out, const RunState& state,
                              const std::vector<std::string>& fileNames) const {
    // Each line is put together in a buffer of its own and written at once; a piece too long for
    // it (a file name of kilobytes) goes out by itself.
    char line[1024];
    std::size_t used = 0;
    const auto flush = [&] {
        out.write(line, static_cast<std::streamsize>(used));
        used = 0;
    };
    const auto put = [&](std::string_view piece) {
        if (piece.size() > sizeof line - used) {
            flush();
            if (piece.size() > sizeof line) {
                out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
                return;
            }
        }
        std::copy(piece.begin(), piece.end(), line + used);
        used += piece.size();
    };
    const std::vector<SymbolEntry>& entries = state.ExternalSymbolTable.entries();
    std::size_t next = 0;
    std::size_t byte = 0;
    std::optional<LineCounter> lines;
    std::uint32_t linesOf = 0;
    for (const auto& section : state.SectionList) {
        if (section->file >= state.files.size()) {
            continue;
        }
        if (!lines || linesOf != section->file) {
            linesOf = section->file;
            lines.emplace(objectText(state.files[section->file].bytes));
        }
        for (std::size_t i = 0; i < section->modifications.size() && next < symbols_.size();
             ++i, ++next) {
            const std::uint32_t offset = section->modifications[i];
            const ModificationRecord record = readModificationAt(lines->text(), offset).record;
            const SymbolEntry& symbol = entries[symbols_[next]];
            const std::size_t byteCount = (record.halfBytes + 1U) / 2;
            std::uint8_t field[128] = {};
            std::copy_n(before_.data() + byte, std::min(byteCount, before_.size() - byte), field);
            byte += byteCount;
            FieldDigits before;
            FieldDigits after;
            LineParts parts;
            parts.section = section->name.view();
            parts.file = section->file < fileNames.size()
                             ? std::string_view(fileNames[section->file])
                             : std::string_view();
            parts.line = lines->lineAt(offset);
            parts.address = static_cast<std::uint32_t>(section->loadAddress) + record.address;
            parts.halfBytes = record.halfBytes;
            parts.add = record.add;
            parts.symbol = symbol.name.view();
            parts.value = static_cast<std::uint32_t>(symbol.value);
            parts.before = fieldDigits(before, field, byteCount, record.halfBytes);
            if (byteCount > 0) {
                patchField(field, byteCount, record.halfBytes, record.add, symbol.value);
            }
            parts.after = fieldDigits(after, field, byteCount, record.halfBytes);
            putLine(parts, put);
            put("\n");
            flush();
        }
    }
}

std::string relocationLine(const AppliedModification& applied, std::string_view fileName) {
    LineParts parts;
    parts.section = applied.section->name.view();
    parts.file = fileName;
    parts.line = applied.line;
    parts.address = applied.address;
    parts.halfBytes = applied.halfBytes;
    parts.add = applied.add;
    parts.symbol = applied.symbol.name.view();
    parts.value = static_cast<std::uint32_t>(applied.symbol.value);
    parts.before = applied.before;
    parts.after = applied.after;
    std::string line;
    putLine(parts, [&](std::string_view piece) { line += piece; });
    return line;
}

} // namespace zendrel
