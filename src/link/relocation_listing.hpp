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
#include <vector>

#include "link/modification.hpp"
#include "objfile/run_state.hpp"

namespace zendrel {

// What the listing keeps of each record as pass 2 applies it: the symbol's place in the table
// and the field's bytes before the record, about seven bytes a record. The rest of a line (the
// record's line, address, width and sign, the field after) comes again from the record, read
// where its section keeps it, in the text the run keeps. The listing is written only once the
// report is in place, so that a failed run lists nothing, and writing it allocates nothing, so
// that nothing can fail then.
class RelocationListing {
  public:
    // Room for the records of every section of `state`, taken before pass 2 applies them.
    explicit RelocationListing(const RunState& state);

    // Keeps what the line of `applied` needs.
    void add(const AppliedModification& applied);

    // Writes the lines to `out`, each ending in "\n": the records of `state`'s sections, in the
    // order applied; `fileNames` are the names of the run's files.
    void write(std::ostream& out, const RunState& state,
               const std::vector<std::string>& fileNames) const;

  private:
    std::vector<std::uint32_t> symbols_; // each record's symbol, by its place in the table
    std::vector<std::uint8_t> before_;   // each record's field before it, (half-bytes + 1) / 2
};

// The listing's line for one applied record (without a line end), `fileName` being the name of
// the section's file.
std::string relocationLine(const AppliedModification& applied, std::string_view fileName);

} // namespace zendrel
