// The external symbol table: every section name and every defined symbol with its absolute
// address and where it was entered, in the order read, and an index by name that answers what a
// scan of the whole list would: whether a name is there, and the last entry that carries it.
// Behind the defined entries, once every section is loaded, stand the names left unresolved on
// purpose (NOCALL): entries of their own, which records may name, but which define nothing (the
// load map, the listings of definitions and the suggestions see only `entries()`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "objfile/symbol_name.hpp"

namespace zendrel {

// Where a table entry was entered: the section it belongs to, by its place in the run's section
// list (whose file it stands in), the line of that file holding the header or define record that
// gives it, and which of the two it is (the name's column in a define record is where the
// record's first entry of that name stands: a second one would have been refused).
struct SymbolOrigin {
    static constexpr std::uint32_t noSection = 0xFFFFFFFFU;
    std::uint32_t section = noSection; // noSection: entered by no record (a test's own entry)
    std::uint32_t line = 0;
    bool header = false;

    [[nodiscard]] bool fromRecord() const { return section != noSection; }
};

class SymbolTable {
  public:
    // The index hashes with a key drawn once per process, so that no input can choose names that
    // all land together in it; `key` fixes it instead (for tests).
    SymbolTable();
    explicit SymbolTable(std::uint64_t key) : key_(key) {}

    // The 32-bit hash of `name` under `key`: every bit depends on every bit of the name and of
    // the key.
    [[nodiscard]] static std::uint32_t hashName(const SymbolName& name, std::uint64_t key);
    [[nodiscard]] std::uint64_t key() const { return key_; }

    // Appends `entry`, entered at `origin`, whatever names are there already. A defined entry
    // may not follow one left unresolved (std::logic_error).
    void append(const SymbolEntry& entry, const SymbolOrigin& origin = {});
    // Appends `entry`, entered at `origin`, unless an entry of its name is there already; returns
    // whether it appended.
    bool appendNew(const SymbolEntry& entry, const SymbolOrigin& origin = {});
    // Appends an entry of `name` left unresolved on purpose, with the value 0 and no origin,
    // unless an entry of the name is there already (defined, or left unresolved); returns whether
    // it appended.
    bool appendUnresolved(const SymbolName& name);

    [[nodiscard]] bool contains(std::string_view name) const { return findLast(name) != nullptr; }
    // The last defined entry whose name equals `name`, or nullptr. Valid until the next append.
    [[nodiscard]] const SymbolEntry* findLast(std::string_view name) const;
    // The same, or else the entry of `name` left unresolved on purpose: what a record naming
    // `name` stands for.
    [[nodiscard]] const SymbolEntry* findNamed(std::string_view name) const;

    // The defined entries in the order they were appended.
    [[nodiscard]] std::span<const SymbolEntry> entries() const {
        return {entries_.data(), defined_};
    }
    [[nodiscard]] std::size_t size() const { return defined_; }
    // Every entry, those left unresolved after the defined ones; a record's symbol is kept as
    // its position here.
    [[nodiscard]] std::span<const SymbolEntry> allEntries() const { return entries_; }
    [[nodiscard]] std::uint32_t indexOf(const SymbolEntry& entry) const {
        return static_cast<std::uint32_t>(&entry - entries_.data());
    }
    // Whether the entry at `position` (of allEntries) is one left unresolved on purpose.
    [[nodiscard]] bool unresolvedAt(std::size_t position) const { return position >= defined_; }

    // Where `entry`, one of `allEntries()`, was entered (none for a name left unresolved).
    [[nodiscard]] SymbolOrigin originOf(const SymbolEntry& entry) const;

    // Room for `names` names without the index growing on the way.
    void reserve(std::size_t names);

    // Releases every entry, then the index.
    void release();

  private:
    // The slot of `name` (whose hash is `hash`), or the empty slot where it would go.
    [[nodiscard]] std::size_t slotOf(const SymbolName& name, std::uint32_t hash) const;
    void appendAt(std::size_t slot, std::uint32_t hash, const SymbolEntry& entry,
                  std::uint32_t origin);
    // `origin` in four bytes, its define record's place kept when it is a new one.
    std::uint32_t encode(const SymbolOrigin& origin);
    void grow();

    std::vector<SymbolEntry> entries_;
    // Where each entry was entered, four bytes at its position: a header's name as its section
    // with `headerOrigin` added, a define entry as the position in `defineRecords_` of its
    // record, which all the record's entries share. A program of a million empty sections pays
    // four bytes a section for it, one of 100,000 symbols in 17,000 define records less than
    // 600 KB.
    static constexpr std::uint32_t headerOrigin = 0x80000000U;
    static constexpr std::uint32_t noOrigin = 0xFFFFFFFFU;
    std::vector<std::uint32_t> origins_;
    struct DefineRecordPlace {
        std::uint32_t section = 0;
        std::uint32_t line = 0;
    };
    std::vector<DefineRecordPlace> defineRecords_;
    // Open addressing with linear probing, a power of two in size and at most 4/5 full. A slot
    // holds the hash of one name in its upper half and 1 + the position in `entries_` of the last
    // entry of that name in its lower half; 0 is an empty slot. The hash spares a visit to the
    // entry of every other name met on the way. Without the index, a program of 100,000 symbols
    // would scan the table 100,000 times. With a hash known in advance, names chosen to share
    // their low bits would make every probe walk one long run of slots: 120,000 of them took
    // 12 s instead of 0.03 s.
    std::vector<std::uint64_t> slots_;
    std::size_t names_ = 0;
    std::size_t defined_ = 0; // the entries before those left unresolved
    std::uint64_t key_;
};

} // namespace zendrel
