// The library step of pass 1, after the input files are read and before pass 2: each library
// file is read once and indexed, the loader commands are checked against what the files hold,
// the search chooses the sections the loaded ones need, those are loaded, in the search's order,
// by the reader that reads every file, and the NOCALL names that no section defines are entered
// in the table as left unresolved on purpose. The commands themselves are applied by the reader,
// once, where it reads the names they concern (`RunState::nameCommands`).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/disk_interface.hpp"
#include "common/failure.hpp"
#include "objfile/library_search.hpp"
#include "objfile/link_requests.hpp"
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
    // Where each INCLUDE stood, for a section chosen by one.
    std::vector<CommandPlace> includes;
    // The index of every section of the input files loaded, in load order (the section list's),
    // with the names as the CHANGE commands had them entered; the chosen ones follow them, their
    // indexes those of `indexes`.
    std::vector<IndexedSection> loaded;
};

// Reads the libraries of `requests` (and those its INCLUDE commands name) through `disk`,
// searches them for the sections that the sections of `state` need, and loads those; nothing for
// a run that asks for none of it. `state.nameCommands` must hold the commands of `requests`
// (pass 1 applied them to the input files), and pass 1 must have indexed the input files
// (`state.indexInputs`): the index is taken from `state.inputIndex`, which is left empty, with
// what the commands found in the sections pass 1 let go (`state.inputsFound`). Fails as
// pass 1 does for a library that cannot be read or a section that cannot be loaded (a CHANGE into a
// name defined already among them: "Duplicate External Symbol"), and for a command that names
// nothing ("Included Section Not Found", "Deleted Section Not Found", "Changed Symbol Not Found").
LibraryLoad loadLibraries(RunState& state, DiskInterface& disk, const LinkRequests& requests);

} // namespace zendrel
