#pragma once

#include <vector>

#include "objfile/control_section.hpp"

namespace zendrel {

// Applies the section's stored modification records, in file order, to its image. Each record
// adds or subtracts the value of the symbol that its reference number names to a field of whole or
// half bytes. Raises std::runtime_error for a record that cannot be applied.
void applyModifications(ControlSection& section, const SymbolTable& table);
// The same, with `resolved` as room for the section's resolved references: one vector serves
// every section of a run.
void applyModifications(ControlSection& section, const SymbolTable& table,
                        std::vector<const SymbolEntry*>& resolved);

} // namespace zendrel
