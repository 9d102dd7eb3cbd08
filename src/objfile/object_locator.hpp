// Completes a failure's diagnostic from the places and texts pass 1 kept: where a name was first
// entered in the symbol table, and the line of a modification record that pass 2 refuses. No file
// is read again: the texts are those the run loaded.
#pragma once

#include <cstdint>

#include "common/failure.hpp"
#include "objfile/control_section.hpp"
#include "objfile/run_state.hpp"

namespace zendrel {

// A note on `failure` at the header or define record where `failure.pending.name` was entered.
void noteFirstEntry(Failure& failure, const RunState& state);

// Places `failure` on line `line` of the file of `section`, the line of the modification record
// that failed, with a note at the section's header.
void placeOnModification(Failure& failure, const RunState& state, const ControlSection& section,
                         std::uint32_t line);

// Keeps `warning`, found in the modification record whose line begins at byte `offset` of the
// text of the file of `section` (at or after every offset `lines` was asked for before), among
// the run's warnings, placed on that line; or, when the run holds its most already, notes that
// some were left out.
void keepModificationWarning(RunState& state, const ControlSection& section, LineCounter& lines,
                             std::uint32_t offset, const RecordWarning& warning);

} // namespace zendrel
