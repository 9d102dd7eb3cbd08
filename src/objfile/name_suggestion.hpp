// The defined name a misspelt one most likely meant: the same but for case, for its blanks, or
// for one or two edits. Looked for only once a name fails to resolve, so a large table costs its
// scan on that failure alone.
#pragma once

#include <cstddef>
#include <string_view>

#include "objfile/symbol_table.hpp"

namespace zendrel {

// The entries of a table scanned for a suggestion: past them a name is not suggested, so that a
// failing run never spends more than a fraction of a second on one.
inline constexpr std::size_t suggestionScanLimit = 1000000;

// The entry of `table` whose name is closest to `name`, or nullptr when none is close: names that
// differ only in case come first, then those that differ only in where their blanks stand, then
// those one edit away (a character changed, added, dropped or two swapped), then two. A name is
// never suggested for one with fewer characters, blanks aside, than the edits between them. Of
// names equally close the first entered wins.
const SymbolEntry* closestName(const SymbolTable& table, std::string_view name);

} // namespace zendrel
