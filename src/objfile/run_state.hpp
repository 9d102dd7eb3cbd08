// What the passes of one run share: the addresses, the pass being run, the external symbol table
// and the section list. The driver owns one per run; every test and fuzz input starts from a
// fresh one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "common/diagnostic.hpp"
#include "common/limits.hpp"
#include "objfile/control_section.hpp"
#include "objfile/source_file.hpp"
#include "objfile/symbol_table.hpp"

namespace zendrel {

// What loader commands ask of pass 2 (nothing without them): the symbol a modification record
// names as `first` is looked up as `second` (CHANGE, in order); a reference to one of
// `leftUnresolved` that no section defines leaves its field as the text gave it (NOCALL).
struct NameCommands {
    std::vector<std::pair<SymbolName, SymbolName>> renamed;
    std::vector<SymbolName> leftUnresolved;
};

struct RunState;

// Where a table entry was entered: its section (nullptr for an entry no record gave), the line
// of its header or define record in the section's file, and which of the two it is.
struct EntryOrigin {
    const ControlSection* section = nullptr;
    std::uint32_t line = 0;
    bool header = false;
};
// The origin of `entry`, one of the entries of `state`'s table.
EntryOrigin originOf(const RunState& state, const SymbolEntry& entry);

struct RunState {
    RunState() = default;
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;
    RunState(RunState&&) = delete;
    RunState& operator=(RunState&&) = delete;
    ~RunState() { release(); }

    // Destroys every section in list order, then the list; then every table entry in list
    // order, then the table.
    void release();

    std::int32_t startAddress = 0;
    std::int32_t nextSectionAddress = 0;
    std::int32_t executionAddress = 0;
    std::int32_t currentPass = 0;
    SymbolTable ExternalSymbolTable;
    std::vector<std::unique_ptr<ControlSection>> SectionList;
    // Sum of the lengths of every section in SectionList: where the next section lands in the
    // memory image, counted from startAddress.
    std::int64_t packedLength = 0;
    // Every file loaded so far, in order, with its bytes; a section belongs to the one its
    // header stands in. Kept to the end of the run: diagnostics quote them.
    std::vector<SourceFile> files;
    // The warnings pass 1 found, in the order found: at most `maximumWarnings` of them (a program
    // with the same slip in each of a million sections would otherwise hold a million), and
    // whether more were found than that.
    static constexpr std::size_t maximumWarnings = zendrel::maximumWarnings;
    std::vector<Diagnostic> warnings;
    bool warningsLeftOut = false;
    NameCommands nameCommands;
    std::uint64_t warningsNotKept = 0; // how many were left out
};

} // namespace zendrel
