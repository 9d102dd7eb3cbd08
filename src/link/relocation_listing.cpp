#include "link/relocation_listing.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>

#include "common/format_hex.hpp"
#include "common/terminal_text.hpp"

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
    bool unresolved = false;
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
    put(parts.unresolved ? std::string_view("unresolved") : hexDigits(hex, parts.value, 4));
    put(": ");
    put(parts.halfBytes == 0 ? std::string_view("(none)") : parts.before);
    put(" -> ");
    put(parts.halfBytes == 0 ? std::string_view("(none)") : parts.after);
}

// The parts of the line of `applied`, `fileName` being the name of its section's file.
LineParts partsOf(const AppliedModification& applied, std::string_view fileName) {
    LineParts parts;
    parts.section = applied.section.name.view();
    parts.file = fileName;
    parts.line = applied.line;
    parts.address = applied.address;
    parts.halfBytes = applied.halfBytes;
    parts.add = applied.add;
    parts.symbol = applied.symbol.name.view();
    parts.value = static_cast<std::uint32_t>(applied.symbol.value);
    parts.before = applied.before;
    parts.after = applied.after;
    parts.unresolved = applied.unresolved;
    return parts;
}

} // namespace

void writeRelocationListing(std::ostream& out, const RunState& state,
                            const AppliedRecords& applied) {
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
    applied.forEach(state, [&](const AppliedModification& record) {
        putLine(partsOf(record, state.files[record.section.file].name), put);
        put("\n");
        flush();
    });
}

std::string relocationLine(const AppliedModification& applied, std::string_view fileName) {
    std::string line;
    appendRelocationLine(line, applied, fileName);
    return line;
}

void appendRelocationLine(std::string& line, const AppliedModification& applied,
                          std::string_view fileName) {
    putLine(partsOf(applied, fileName), [&](std::string_view piece) { line += piece; });
}

} // namespace zendrel
