// Pass 2's relocation and linking: each modification record adds or subtracts the value of the
// symbol it names, by reference number or by name, to a field of its section's bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "common/failure.hpp"
#include "link/applied_records.hpp"
#include "objfile/control_section.hpp"
#include "objfile/library_loader.hpp"
#include "objfile/run_state.hpp"
#include "objfile/symbol_table.hpp"

namespace zendrel {

// Applies the section's modification records, in file order, to its image; `text` is the text of
// the section's file, where the records are read. Raises a Failure for the first record that
// cannot be applied, the records before it applied, with that record's place among the section's
// records as its pending record. Adds each record applied to `applied`. `renamed` are the records
// of the section whose names pass 1 renamed (a CHANGE), in record order; a record of a symbol
// left unresolved on purpose (an entry of the table's past the defined ones) is kept, its field
// as it was.
// Returns the slips found in the records applied, each with its record's place among the
// section's records.
struct ModificationWarning {
    std::uint32_t record = 0;
    RecordWarning warning;
};
using ModificationWarnings = std::vector<ModificationWarning>;
ModificationWarnings applyModifications(ControlSection& section, const SymbolTable& table,
                                        std::string_view text, AppliedRecords& applied,
                                        std::span<const RenamedUse> renamed = {});

// Pass 2's first stage: sets currentPass to 2 and applies every section's records, section by
// section in list order, so that every section is patched before any is copied. A section's
// bytes past its length are forgotten once its records are applied. A failure is placed on its
// record's line, with a note at its section's header. The slips found are kept, placed on their
// records' lines, among the run's warnings. Returns the records applied.
// A name that stays unresolved gets the whole account of every unresolved name the run meets
// (describeUnresolved), with suggestions from `libraries` too.
AppliedRecords linkSections(RunState& state, const LibraryLoad& libraries = LibraryLoad{});

// The failure "Unresolved External Symbol NAME" of a record that names `name` (by reference
// `number`, or itself for -1), of kind UnresolvedSymbol, at column 11, with its pending names.
Failure unresolvedFailure(std::string_view name, std::int32_t number);

// A record whose symbol no section gives (and that no NOCALL leaves unresolved): its section's
// place in the section list, its place among that section's modification records, the name, and
// the reference number that gave the name (-1: the record names it itself).
struct UnresolvedUse {
    std::uint32_t section = 0;
    std::uint32_t record = 0;
    SymbolName name;
    std::int32_t number = -1;
};

// Calls `use` for every record of the run, in pass 2's order, whose symbol does not resolve, until
// it returns false. Reads the records where they stand; changes nothing.
void forEachUnresolvedUse(const RunState& state,
                          const std::function<bool(const UnresolvedUse&)>& use);

} // namespace zendrel
