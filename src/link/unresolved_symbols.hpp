// The account of the names that do not resolve in pass 2. Pass 2 stops at the first record whose
// symbol no section gives; before the run ends, every other such record is found too, so that one
// run names them all (a program with three misspelt references needs one run, not three):
//
//   main.obj:5:11: error: Unresolved External Symbol 'SUMTBL': ...; did you mean 'SUMTAB'?
//   ...                                  the places that name it, the closest defined name
//   main.obj:9:11: error: Unresolved External Symbol 'CONT  ': ...
//
// The console keeps its one `Error:` line, for the first. Each name is placed on the first record
// that uses it, with a note at each further one (up to unresolvedPlacesShown places in all, then
// how many more there are); at most unresolvedNamesShown names are told, then how many more do
// not resolve. The closest defined name is looked for among the symbol table and the definitions
// of the libraries searched, so a misspelt name whose right spelling a library defines gets it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/failure.hpp"
#include "objfile/control_section.hpp"
#include "objfile/library_loader.hpp"
#include "objfile/run_state.hpp"

namespace zendrel {

// The names told in one run, and the places told for each name (its error's and its notes').
inline constexpr std::size_t unresolvedNamesShown = 20;
inline constexpr std::size_t unresolvedPlacesShown = 5;

// Completes `failure`, the "Unresolved External Symbol" raised for a record of `section` on line
// `line` of its file, and the first pass 2 met: placed on that line with the notes every located
// failure of pass 2 gets (placeOnModification), the closest defined name, the further places that
// use the name, the libraries searched; a refer record whose bare names were read as numbered
// entries is explained. Every further name that does not resolve is added to `failure.further`,
// told the same way.
void describeUnresolved(Failure& failure, const RunState& state, const LibraryLoad& libraries,
                        const ControlSection& section, std::uint32_t line);

} // namespace zendrel
