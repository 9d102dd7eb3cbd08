// The object-program format: the columns of each record kind, read from one record line. Columns
// count from 1, column 1 holding the record letter; every numeric field is read by readHexField,
// and nothing beyond the end of a line is ever read. The parsers only read; what a record does to
// a section, the table or the run is up to their callers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "objfile/symbol_name.hpp"

namespace zendrel {

// H: columns 2-7 the section name, 8-13 the start address (not read), 14-19 the length.
struct HeaderRecord {
    std::string_view name;
    std::int32_t length = 0;
};
// Raises "Truncated Record" for a line that ends before the length field.
HeaderRecord readHeaderRecord(std::string_view line);

// D: from column 2, entries of 12 columns: a six-column name, then a six-column address relative
// to the section. Entries are read while the line has a character where the next one begins.
struct DefineEntry {
    std::string_view name;
    std::uint32_t address = 0;
};
struct DefineRecord {
    std::vector<DefineEntry> entries;
    bool truncated = false; // the line ends inside an entry's name, before its address
};
DefineRecord readDefineRecord(std::string_view line);

// R: from column 2, entries of 8 columns: a two-column reference number, then a six-column name.
// A last name cut short by the end of the line is filled with blanks and ends the record.
struct ReferRecord {
    std::vector<SymbolEntry> entries; // name and reference number
    bool truncated = false;           // the line ends right after a reference number
};
ReferRecord readReferRecord(std::string_view line);

// T: columns 2-7 the address of the first byte, 8-9 the byte count n, then n bytes as pairs of
// hex digits (each pair read as a two-column field).
struct TextRecord {
    std::uint32_t start = 0;
    std::uint32_t count = 0;
    std::array<std::uint8_t, 255> bytes{};
};
// Raises "Truncated Record" for a line that ends before the count or before its last byte pair.
TextRecord readTextRecord(std::string_view line);

// M: columns 2-7 the field's address, 8-9 its length in half-bytes, 10 the sign ("+" adds,
// anything else subtracts), 11-12 the reference number. A line too short to hold its sign and
// number is kept as `truncated` (its other fields 0), to fail when pass 2 reaches it.
struct ModificationRecord {
    std::uint32_t address = 0;
    std::uint8_t halfBytes = 0;
    std::uint8_t number = 0;
    bool add = false;
    bool truncated = false; // the line has fewer than 11 characters
    friend bool operator==(const ModificationRecord&, const ModificationRecord&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ModificationRecord& record) {
        return out << "{address " << record.address << ", half-bytes " << +record.halfBytes
                   << ", number " << +record.number << (record.add ? ", +" : ", -")
                   << (record.truncated ? ", truncated}" : "}");
    }
};
ModificationRecord readModificationRecord(std::string_view line);

// E: columns 2-7 the address of the first executable instruction, relative to the section; present
// when the line has any character after column 1.
struct EndRecord {
    std::optional<std::uint32_t> address;
};
EndRecord readEndRecord(std::string_view line);

} // namespace zendrel
