// The library step of pass 1, after the input files are read and before pass 2: each library
// file is read once and indexed, the search chooses the sections the loaded ones need, and those
// are loaded, in the search's order, by the reader that reads every file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/disk_interface.hpp"
#include "common/failure.hpp"
#include "objfile/library_search.hpp"
#include "objfile/run_state.hpp"

namespace zendrel {

// What the library step read and chose.
struct LibraryLoad {
    // Each library's file name and its position among the run's files, in the order searched.
    std::vector<std::string> names;
    std::vector<std::uint32_t> files;
    std::vector<std::vector<IndexedSection>> indexes;
    // The sections chosen, in load order: they follow the `inputSections` sections of the input
    // files in the section list.
    std::vector<ChosenSection> chosen;
    std::size_t inputSections = 0;
};

// Reads the libraries `names` through `disk` (nothing for none), searches them for the sections
// that the sections of `state` need, and loads those. Fails as pass 1 does: a library that
// cannot be read, or a section chosen that cannot be loaded (a name it defines that a loaded
// section defines too, for one).
LibraryLoad loadLibraries(RunState& state, DiskInterface& disk,
                          const std::vector<std::string>& names);

// A failure of pass 2 for a symbol that stays unresolved: with libraries searched, a note names
// them. Any other failure is left as it is.
void noteLibrariesSearched(Failure& failure, const LibraryLoad& libraries);

} // namespace zendrel
