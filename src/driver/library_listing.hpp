// The listings of what was loaded and why, asked for with --why-loaded and --trace-symbol: lines
// for the console, made before the report takes the earlier one's place (so that nothing after
// it needs memory) and written once it is in place, after the relocation listing.
#pragma once

#include <string>
#include <vector>

#include "link/applied_records.hpp"
#include "objfile/library_loader.hpp"
#include "objfile/run_state.hpp"

namespace zendrel {

// For each library section loaded, in load order: the section and its library's file and line,
// the symbol it was loaded for, and the section that referred to it, with the record's file and
// line:
//   SQRT   lib.obj:1: loaded for SQRT   needed by MAIN   main.obj:2
std::string whyLoadedListing(const RunState& state, const LibraryLoad& libraries);

// For each name of `names` (blanks added up to six characters), every definition, reference
// and use of it in the sections loaded, in load order and line order, each with its file and
// line, as the linked run `state` keeps them (the table's origins, the refer entries' places, the
// records pass 2 applied, `applied`):
//   lib.obj:1: SQRT   defines SQRT   = 0008
//   main.obj:2: MAIN   refers to SQRT
//   main.obj:4: MAIN   uses SQRT   in a modification record
// A name that no loaded section mentions gets one line that says so.
std::string symbolTrace(const RunState& state, const AppliedRecords& applied,
                        const std::vector<std::string>& names);

} // namespace zendrel
