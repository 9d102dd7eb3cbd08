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
#include "common/diagnostic_engine.hpp"
#include "common/limits.hpp"
#include "objfile/control_section.hpp"
#include "objfile/library_search.hpp"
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
    // Every commands file read, in order, with its bytes (a command's place names one by its
    // position here); kept to the end of the run, as `files` are.
    std::vector<SourceFile> commandFiles;
    // Where each of them begins among the bytes of them all, one after another: a command's place
    // (CommandPlace) counts there.
    std::vector<std::uint32_t> commandFileStarts;
    // The bytes the run's input devices hold together (read before pass 1, kept by the driver):
    // they count against the input limit with the files' text.
    std::size_t deviceBytes = 0;
    // The warnings the passes found, in the order found: at most `maximumWarnings` of them, and
    // how many more were found (common/diagnostic_engine).
    static constexpr std::size_t maximumWarnings = WarningList::capacity;
    WarningList warnings;
    // The loader commands, applied by pass 1 where it reads the names they concern (none
    // without them), and the records whose names they renamed, in list order.
    NameCommands nameCommands;
    std::vector<RenamedUse> renamedUses;
    // Whether pass 1 indexes the input files' sections as it reads them (a run that names
    // libraries or commands sets it before pass 1), and that index: every section of the input
    // files in file order, those a DELETE names too, with the names as the files give them. The
    // library step takes it, so that no input file's text is read twice.
    // Without a library to search the library step needs of the index only what the commands
    // find there: then (`keepInputIndex` false) each section's index, once complete, is marked in
    // `inputsFound` and let go, so that a run of a million sections holds one at a time.
    bool indexInputs = false;
    bool keepInputIndex = false;
    std::vector<IndexedSection> inputIndex;
    CommandsFound inputsFound;
};

} // namespace zendrel
