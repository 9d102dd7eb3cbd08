// The report's first part: every section with its load address and length, each followed by the
// table entries whose values lie strictly inside its block.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "objfile/control_section.hpp"
#include "objfile/symbol_table.hpp"
#include "report/spill.hpp"

namespace zendrel {

// Appends the load map of `sections` and `table` to `reportText`. A section's block runs from
// above its load address to below the next section's load address (with no upper bound for the
// last section); its entries are listed in table order. The last line, of dashes, has no line end.
// `spill`, when given, is called after every line.
void appendLoadMap(std::string& reportText,
                   const std::vector<std::unique_ptr<ControlSection>>& sections,
                   const SymbolTable& table, const Spill& spill = {});

} // namespace zendrel
