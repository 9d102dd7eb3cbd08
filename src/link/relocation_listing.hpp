// The relocation listing (--relocations): one line for each modification record applied, in the
// order applied, as in
//   PROGA  proga.obj:9: 4024 05 +LISTB  40C3: 00004 -> 040C7
// with the section, the record's file and line, the field's absolute address and half-byte
// count, the sign, the symbol and its value, and the field before and after the record. Names
// show their control characters and bytes that are no UTF-8 as \xHH, as diagnostics do.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "link/applied_records.hpp"
#include "objfile/run_state.hpp"

namespace zendrel {

// Writes the line of each record of `applied`, the records pass 2 applied to `state`, to `out`,
// each ending in "\n", in the order applied. Allocates nothing: the listing is written only once
// the report is in place, so that a failed run lists nothing, and then nothing may fail.
void writeRelocationListing(std::ostream& out, const RunState& state,
                            const AppliedRecords& applied);

// The listing's line for one applied record (without a line end), `fileName` being the name of
// the section's file; appended to `line` by the second form.
std::string relocationLine(const AppliedModification& applied, std::string_view fileName);
void appendRelocationLine(std::string& line, const AppliedModification& applied,
                          std::string_view fileName);

} // namespace zendrel
