// Pass 2's relocation and linking: each modification record adds or subtracts the value of the
// symbol its reference number names to a field of its section's bytes.
#pragma once

#include "objfile/control_section.hpp"
#include "objfile/run_state.hpp"
#include "objfile/symbol_table.hpp"

namespace zendrel {

// Applies the section's modification records, in file order, to its image. Raises a Failure for
// the first record that cannot be applied, the records before it applied.
void applyModifications(ControlSection& section, const SymbolTable& table);

// Pass 2's first stage: sets currentPass to 2 and applies every section's records, section by
// section in list order, so that every section is patched before any is copied. A section's
// bytes past its length are forgotten once its records are applied.
void linkSections(RunState& state);

} // namespace zendrel
