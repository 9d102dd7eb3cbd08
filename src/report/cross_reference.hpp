// The cross-reference table (--cref), printed on the console after the report: for each entry of
// the external symbol table, in the order entered, its name, the section that gives it, its
// address, where it is defined (the file and line of its header or define record), and each
// section whose modification records use it with the number of those records, or
// "(not referred to)":
//
//   Cross Reference Table
//
//   Symbol  Section  Address  Defined at            Referred to by
//   TABLE   DATA     1032     examples/lib.obj:9    MAIN (2)
//                                                   SUMTAB (1)
//
// Names and file names are shown as diagnostics show them (common/terminal_text).
#pragma once

#include <string>

#include "link/applied_records.hpp"
#include "objfile/run_state.hpp"

namespace zendrel {

// The whole table, lines ending in "\n", of the linked run `state` whose pass 2 applied
// `applied`. Made before the report takes its place; written after it.
std::string buildCrossReference(const RunState& state, const AppliedRecords& applied);

} // namespace zendrel
