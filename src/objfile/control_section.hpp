// A control section as pass 1 builds it from its records: name, load address and length from the
// header record, bytes from text records, the reference list from refer records, and the
// modification records kept for pass 2. Also the three record operations that fill a section
// (define, refer, text), which the file reader calls in file order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "objfile/name_commands.hpp"
#include "objfile/records.hpp"
#include "objfile/section_buffer.hpp"
#include "objfile/symbol_name.hpp"
#include "objfile/symbol_table.hpp"

namespace zendrel {

// Every section's buffers hold at least this many positions.
inline constexpr std::size_t minimumSectionBuffer = 1024;

enum class ByteState : std::uint8_t {
    Outside = 0,  // belongs to no section (memory image only)
    Reserved = 1, // inside a section, stored by no text record
    Loaded = 2,   // stored by a text record
};

// Where a refer entry stands in its section's file: the line of its refer record, and the column
// of its name there (one past the line's end for an entry cut short before its name); line 0 for
// the entry of the section's own name that every refer record adds.
struct ReferPlace {
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

class ControlSection {
  public:
    // Builds the section from its header record, as readHeaderRecord gives it, and enters its
    // name, with `loadAddress`, in `table`, as entered at `origin` (the header's line).
    ControlSection(SymbolTable& table, std::int32_t loadAddress, const HeaderRecord& header,
                   const SymbolOrigin& origin = {});
    // The same from the header's line, read here: raises "Truncated Record" for a header too
    // short to hold its length.
    ControlSection(SymbolTable& table, std::int32_t loadAddress, std::string_view headerLine,
                   const SymbolOrigin& origin = {})
        : ControlSection(table, loadAddress, readHeaderRecord(headerLine), origin) {}
    ~ControlSection();
    ControlSection(const ControlSection&) = delete;
    ControlSection& operator=(const ControlSection&) = delete;
    ControlSection(ControlSection&&) = delete;
    ControlSection& operator=(ControlSection&&) = delete;

    // Positions the buffers hold: max(1024, length). Only the bytes of the positions past the
    // length are kept; their states are never shown and read Reserved.
    [[nodiscard]] std::size_t bufferSize() const { return image.size(); }
    // The last entry of `references` with the reference number `number`, or nullptr.
    [[nodiscard]] const SymbolEntry* findReference(std::uint32_t number) const;
    // Where `reference`, one of `references`, was given; line 0 when it was given nowhere.
    [[nodiscard]] ReferPlace placeOf(const SymbolEntry& reference) const;
    // Appends `entry`, given at `place`, or puts it in the place of the entry of its number.
    void appendReference(const SymbolEntry& entry, const ReferPlace& place = {});

    // A program may hold millions of sections, most of them small: an empty one costs this
    // object (136 bytes on 64-bit systems) and no other allocation.
    SectionBytes image;
    SectionBuffer<ByteState, ByteState::Reserved> byteState;
    std::int32_t textCursor = 0;
    std::int32_t loadAddress = 0;
    std::int32_t length = 0;
    // The address its last end record that gives one gives, relative to the section, and
    // whether one did.
    std::uint32_t endAddress = 0;
    bool givesEndAddress = false;
    // Taken from a library by the search (not asked for by INCLUDE): its end record's address
    // does not move the program's execution address.
    bool loadedBySearch = false;

  private:
    std::uint16_t numbers_ = 0; // the entries of lastReference_, in the gap after the four

  public:
    std::vector<SymbolEntry> references;
    // Where the line of each modification record begins in the text of the section's file, in
    // file order: pass 2 reads the records there, from the text the run keeps, so that a record
    // costs four bytes here however long its line.
    std::vector<std::uint32_t> modifications;
    SymbolName name;
    // The position of the section's file among the files of the run, counted from 0, and the
    // line of its header record there.
    std::uint32_t file = 0;
    std::uint32_t headerLine = 0;

  private:
    // For each reference number (two hex digits), the position in `references` of its last
    // entry, or -1, and where that entry was given; a power of two at least one above the
    // highest number entered so far (at most 256), none before the first. Pass 2 looks a number
    // up for every modification record. (The places stand here, not in a list beside
    // `references`, so that a section without refer records pays nothing for them: a program of
    // a million sections would pay 24 bytes each for the list.)
    struct NumberSlot {
        std::int32_t position = -1;
        ReferPlace place;
    };
    std::unique_ptr<NumberSlot[]> lastReference_;
};

// Raises "Duplicate External Symbol" for `name`, found at `column` of the record being read; the
// reader finds where it was first entered.
[[noreturn]] void failDuplicate(std::string_view name, std::uint32_t column);

// What a record op found accepted but almost certainly a mistake, in the order found: a numeric
// field that stops at a character neither hex digit nor blank; a defined symbol outside its
// section; a reference number entered twice; a sign neither + nor -; text past the length. At
// most one more than a run shows, however many entries of one record have the same slip.
using RecordWarnings = std::vector<RecordWarning>;

// Define record: enters each symbol, with its absolute address, in `table`, under the name
// `commands` give it (an empty NameCommands renames nothing), as entered at `record` (the
// section's place in the list and the record's line); each name a CHANGE gave is marked in
// `commands` as entered so. Raises "Duplicate External Symbol" with the name of the first one
// already there, "Truncated Record" for an entry cut short; the entries before either stay.
RecordWarnings defineSymbols(ControlSection& section, SymbolTable& table, std::string_view line,
                             SymbolOrigin record, NameCommands& commands);
// Refer record on line `lineNumber`: appends each entry (under the name `commands` give it), with
// its place, then the section's own name with number 1, to `references`.
RecordWarnings addReferences(ControlSection& section, std::string_view line,
                             std::uint32_t lineNumber, const NameCommands& commands);
// Modification record: appends `offset`, where its line begins in its file's text, to
// `modifications` (the line is read in full, with its CRs dropped, only when it may hold a slip).
RecordWarnings storeModification(ControlSection& section, std::string_view line,
                                 std::uint32_t offset);
// Text record: stores the record's bytes in `image` and marks them loaded. Raises "Text Record
// Outside Control Section" at the first byte past the buffers, after storing those before it.
RecordWarnings storeText(ControlSection& section, std::string_view line);

} // namespace zendrel
