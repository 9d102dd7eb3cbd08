#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zendrel {

// Size of the SIC/XE address space, which the memory image covers whole.
inline constexpr std::int64_t memorySize = 0x100000;
// Every section's buffers hold at least this many positions.
inline constexpr std::size_t minimumSectionBuffer = 1024;

enum class ByteState : std::uint8_t {
    Outside = 0,  // belongs to no section (memory image only)
    Reserved = 1, // inside a section, stored by no text record
    Loaded = 2,   // stored by a text record
};

// A name with a value: an absolute address in the external symbol table, a reference number in a
// section's reference list. Names taken from records are the six characters of their field.
struct SymbolEntry {
    std::string name;
    std::int32_t value = 0;
};

// The external symbol table: every section name and defined symbol in the order read, plus an
// index by name. The index gives exactly what a scan of the list from first to last would: whether
// a name is present, and the last entry that carries it.
class SymbolTable {
  public:
    void append(SymbolEntry entry);
    [[nodiscard]] bool contains(std::string_view name) const;
    // The last entry whose name equals `name`, or nullptr.
    [[nodiscard]] const SymbolEntry* findLast(std::string_view name) const;
    [[nodiscard]] const std::vector<SymbolEntry>& entries() const { return entries_; }
    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    // Releases every entry in list order, then the index.
    void release();

  private:
    // The slot that holds `name`, or the empty slot where it would go.
    [[nodiscard]] std::size_t slotOf(std::string_view name, std::uint32_t hash) const;
    void grow();

    std::vector<SymbolEntry> entries_;
    // Open addressing by name, linear probing, at most half full. A slot holds the name's 32-bit
    // hash in its upper half and 1 + the index of the name's last entry in its lower half; 0 is
    // an empty slot. Lookups take a string_view and build no string.
    std::vector<std::uint64_t> slots_;
    std::size_t names_ = 0;
};

// One control section as pass 1 reads it: its bytes and their states, its reference list and its
// modification records (kept as text for pass 2).
class ControlSection {
  public:
    // Builds the section from its header record and enters its name, with `loadAddress`, in
    // `table`. The record must have been checked by `checkHeaderRecord`.
    ControlSection(SymbolTable& table, std::int32_t loadAddress, std::string_view headerLine);
    ~ControlSection();
    ControlSection(const ControlSection&) = delete;
    ControlSection& operator=(const ControlSection&) = delete;
    ControlSection(ControlSection&&) = delete;
    ControlSection& operator=(ControlSection&&) = delete;

    // Positions the buffers hold: max(1024, length).
    [[nodiscard]] std::size_t bufferSize() const { return image.size(); }
    // The reference entry that a scan of `references` would end on for `number`, or nullptr.
    [[nodiscard]] const SymbolEntry* findReference(std::uint32_t number) const;
    void appendReference(SymbolEntry entry);

    std::vector<std::uint8_t> image;
    std::vector<ByteState> byteState;
    std::int32_t textCursor = 0;
    std::int32_t loadAddress = 0;
    std::int32_t length = 0;
    std::vector<SymbolEntry> references;
    std::vector<std::string> modifications;
    std::string name;

  private:
    // Index into `references` of the last entry for each reference number (two hex digits).
    std::array<std::int32_t, 256> lastReference_{};
};

// The two fields of a header record that pass 1 needs before it creates the section.
struct HeaderFields {
    std::string_view name;
    std::int32_t length = 0;
};

// Reads a header record's name and length; raises "Truncated Record" for a line too short to hold
// the length field.
HeaderFields checkHeaderRecord(std::string_view line);

// Define record: enters each symbol, with its absolute address, in `table`.
void defineSymbols(ControlSection& section, SymbolTable& table, std::string_view line);
// Refer record: appends each entry, then the section's own name with number 1, to `references`.
void addReferences(ControlSection& section, std::string_view line);
// Text record: stores the record's bytes in `image` and marks them loaded.
void storeText(ControlSection& section, std::string_view line);

} // namespace zendrel
