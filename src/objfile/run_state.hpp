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
#include "objfile/name_commands.hpp"
#include "objfile/source_file.hpp"
#include "objfile/symbol_table.hpp"

namespace zendrel {

// A modification record whose columns 11-16 spell a name that CHANGE commands rename: pass 1
// keeps the new name, which pass 2 looks up (pass 2 applies no command). `section` is the
// section's place in the list, `record` the record's among the section's.
struct RenamedUse {
    std::uint32_t section = 0;
    std::uint32_t record = 0;
    SymbolName name;
};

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
    // Every commands file read, in order, with its bytes (a command's place names one by its
    // position here); kept to the end of the run, as `files` are.
    std::vector<SourceFile> commandFiles;
    // Where each of them begins among the bytes of them all, one after another: a command's place
    // (CommandPlace) counts there.
    std::vector<std::uint32_t> commandFileStarts;
    // The warnings pass 1 found, in the order found: at most `maximumWarnings` of them (a program
    // with the same slip in each of a million sections would otherwise hold a million), and
    // whether more were found than that.
    static constexpr std::size_t maximumWarnings = zendrel::maximumWarnings;
    std::vector<Diagnostic> warnings;
    bool warningsLeftOut = false;
    // The loader commands, applied by pass 1 where it reads the names they concern (none
    // without them), and the records whose names they renamed, in list order.
    NameCommands nameCommands;
    std::vector<RenamedUse> renamedUses;
    std::uint64_t warningsNotKept = 0; // how many were left out
};

} // namespace zendrel
