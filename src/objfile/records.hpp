// The object-program format: the columns of each record kind, read from one record line. Columns
// count from 1, column 1 holding the record letter; every numeric field is read by readHexField,
// and nothing beyond the end of a line is ever read. The parsers only read; what a record does to
// a section, the table or the run is up to their callers.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/hex_field.hpp"
#include "objfile/symbol_name.hpp"

namespace zendrel {

// H: columns 2-7 the section name, 8-13 the start address (not read), 14-19 the length.
struct HeaderRecord {
    std::string_view name;
    std::int32_t length = 0;
    // The column of the first numeric field's character that is neither a hex digit nor a blank,
    // or 0 (accepted, but worth a warning).
    std::uint32_t nonHexColumn = 0;
};
// Raises "Truncated Record" for a line that ends before the length field.
HeaderRecord readHeaderRecord(std::string_view line);

// D: from column 2, entries of 12 columns: a six-column name, then a six-column address relative
// to the section. Entries are read while the line has a character other than a blank where the
// next one begins or after it: blanks after the last entry are no entry.
struct DefineEntry {
    std::string_view name;
    std::uint32_t address = 0;
};
struct DefineRecord {
    std::vector<DefineEntry> entries;
    bool truncated = false; // the line ends inside an entry's name, before its address
    // The column of the first numeric field's character that is neither a hex digit nor a blank,
    // or 0 (accepted, but worth a warning).
    std::uint32_t nonHexColumn = 0;
};
DefineRecord readDefineRecord(std::string_view line);

// R: from column 2, entries of 8 columns: a two-column reference number, then a six-column name.
// A last name cut short by the end of the line, even to nothing, is filled with blanks and ends
// the record. (A refer record of bare six-column names, as programs that name the symbols of their
// modification records write it, reads as some such entries, which those records never use unless
// a name begins with two hex digits: `RCALC  ABS` gives number CA, which `M00000105+CALC` then
// uses; pass 2's failure explains it, link/unresolved_symbols.)
struct ReferRecord {
    std::vector<SymbolEntry> entries; // name and reference number
};
ReferRecord readReferRecord(std::string_view line);
// The same entries, one at a time, each with the column it begins in: `visit(entry, column)`.
template <class Visit> void forEachReferEntry(std::string_view line, Visit visit) {
    constexpr std::size_t width = 6;
    for (std::size_t column = 2; column <= line.size(); column += 8) {
        const std::size_t nameColumn = column + 2;
        char name[width + 1] = "      ";
        if (nameColumn <= line.size()) {
            const std::string_view present = line.substr(nameColumn - 1, width);
            std::copy(present.begin(), present.end(), name);
        }
        visit(SymbolEntry{std::string_view(name, width),
                          static_cast<std::int32_t>(readHexField(line, column, 2))},
              column);
    }
}

// T: columns 2-7 the address of the first byte, 8-9 the byte count n, then n bytes as pairs of
// hex digits (each pair read as a two-column field).
struct TextRecord {
    std::uint32_t start = 0;
    std::uint32_t count = 0;
    std::array<std::uint8_t, 255> bytes{};
    // The column of the first numeric field's character that is neither a hex digit nor a blank,
    // or 0 (accepted, but worth a warning).
    std::uint32_t nonHexColumn = 0;
};
// Raises "Truncated Record" for a line that ends before the count or before its last byte pair.
TextRecord readTextRecord(std::string_view line);

// M: columns 2-7 the field's address, 8-9 its length in half-bytes, 10 the sign ("+" adds,
// anything else subtracts), then the symbol: by the reference number of columns 11-12 (the number
// form, `M00002405+02`) or by the name of columns 11-16 (the name form, `M00002405+LISTB`).
enum class ModificationForm : std::uint8_t {
    Truncated,    // fewer than 11 characters: its other fields are 0, and it fails in pass 2
    Number,       // 12 characters or fewer, trailing blanks aside: columns 11-12 are the number
    Name,         // longer, columns 11-12 not two hex digits: columns 11-16 are the name
    NumberOrName, // longer, columns 11-12 two hex digits: the number when it is one of the
                  // section's reference numbers (known in pass 2), otherwise the name
};
// The fields of a modification line, in eight bytes; the name of the forms that may use one is
// read beside it.
struct ModificationRecord {
    std::uint32_t address = 0;
    std::uint8_t halfBytes = 0;
    std::uint8_t number = 0; // columns 11-12, read as a hex field
    bool add = false;
    ModificationForm form = ModificationForm::Number;
    friend bool operator==(const ModificationRecord&, const ModificationRecord&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ModificationRecord& record) {
        static constexpr const char* forms[] = {"truncated", "number", "name", "number or name"};
        return out << "{address " << record.address << ", half-bytes " << +record.halfBytes
                   << ", number " << +record.number << (record.add ? ", +, " : ", -, ")
                   << forms[static_cast<int>(record.form)] << "}";
    }
};
static_assert(sizeof(ModificationRecord) == 8);
struct ModificationLine {
    ModificationRecord record;
    SymbolName name; // columns 11-16, blanks added up to six characters; empty in the number form
    // The column of the first numeric field's character that is neither a hex digit nor a blank,
    // or 0 (accepted, but worth a warning).
    std::uint32_t nonHexColumn = 0;
};
ModificationLine readModificationRecord(std::string_view line);
// The modification record whose line begins at byte `offset` of an object program's `text`, read
// as readModificationRecord reads the line with its CRs dropped. Reads only what that needs (its
// first 16 characters, and whether anything but blanks follows) and allocates nothing.
ModificationLine readModificationAt(std::string_view text, std::size_t offset);

// E: columns 2-7 the address of the first executable instruction, relative to the section; present
// when the line has any character after column 1.
struct EndRecord {
    std::optional<std::uint32_t> address;
    // The column of the first numeric field's character that is neither a hex digit nor a blank,
    // or 0 (accepted, but worth a warning).
    std::uint32_t nonHexColumn = 0;
};

// A warning about one record: its column and what is almost certainly wrong there.
struct RecordWarning {
    std::uint32_t column = 0;
    std::string message;
};
EndRecord readEndRecord(std::string_view line);

} // namespace zendrel
