// The defined name a misspelt one most likely meant: the same but for case, for its blanks, or
// for one or two edits. Looked for only once a name fails to resolve, so a large table costs its
// scan on that failure alone.
#pragma once

#include <cstddef>
#include <functional>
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

// The same search over any list of names (`count` of them, the i-th `nameAt(i)`): the position of
// the closest and how close it is (lower is closer: 0 for case alone); `count` when none is
// close. Lets names from several places (the table, the libraries) be weighed against each other.
struct CloseName {
    std::size_t position = 0;
    std::size_t distance = 0;
};
CloseName closestNameAmong(std::size_t count,
                           const std::function<std::string_view(std::size_t)>& nameAt,
                           std::string_view name);

} // namespace zendrel
