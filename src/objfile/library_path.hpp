// Where a library that the run names (by -l, LIBRARY or INCLUDE) is looked for, in order, when it
// is not found as given:
//
//   1. beside the commands file that names it (a LIBRARY lib.obj in sub/cmds.txt: sub/lib.obj);
//   2. as given, from the current folder;
//   3. in each folder of -L, in the order given;
//   4. in each folder of ZENDREL_LIBRARY_PATH, in its order.
//
// A name of the command line (-l) starts at 2. An absolute name, and `-`, are looked for only as
// given. The first place that names a file (DiskInterface::namesFile) is the library, whatever
// its read then gives; a name found nowhere is read as given, so that it fails as any file that
// cannot be read does, and its failure lists every place looked (noteLibraryPlaces).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/diagnostic.hpp"
#include "common/disk_interface.hpp"
#include "objfile/link_requests.hpp"
#include "objfile/run_state.hpp"

namespace zendrel {

enum class LibraryPlaceKind : std::uint8_t {
    BesideCommandsFile, // in the folder of the commands file that names it
    AsGiven,            // the name as given
    OptionFolder,       // in a folder of -L
    VariableFolder,     // in a folder of ZENDREL_LIBRARY_PATH
};

struct LibraryPlace {
    std::string file;
    LibraryPlaceKind kind = LibraryPlaceKind::AsGiven;
};

// Whether `name` names a file from the root (on Windows also from a drive, or a share), so that
// no folder is put before it.
bool isAbsoluteFileName(std::string_view name);

// The folder part of `name`, up to and with its last separator ("sub/" of "sub/cmds.txt"); empty
// for a name without one.
std::string_view folderPart(std::string_view name);

// Every place a library named `name` is looked for, in order, each file name once. `commandsFile`
// is the name of the commands file that names it, empty for the command line.
std::vector<LibraryPlace> libraryPlaces(std::string_view name, std::string_view commandsFile,
                                        const LibrarySearchPath& path);

// The first of those places that names a file, or `name` itself when none does. A name with only
// one place is not looked up at all: its read tells.
std::string findLibrary(DiskInterface& disk, std::string_view name, std::string_view commandsFile,
                        const LibrarySearchPath& path);

// Adds to `diagnostic`, the failure of the library `name` that no place holds, a note at each
// place looked, when there was more than one: at the first mostPlacesNoted, then one note of
// how many more.
inline constexpr std::size_t mostPlacesNoted = 10;
void noteLibraryPlaces(Diagnostic& diagnostic, std::string_view name, std::string_view commandsFile,
                       const LibrarySearchPath& path);

// Finds the libraries that the commands of the commands files read since the last call name: the
// LIBRARY ones from `requests.libraries[fromLibrary]` on (each replaced by the name it was found
// under, and kept only when no library before it was found under that name), and those of the
// INCLUDE commands from `requests.includes[fromInclude]` on (in `requests.includedFiles`).
void findCommandLibraries(const RunState& state, DiskInterface& disk, LinkRequests& requests,
                          std::size_t fromLibrary, std::size_t fromInclude);

// A key that two library names share when they are looked for in the same places: the name
// itself for one of the command line, of a commands file in the current folder, or absolute;
// else the commands file's folder and the name (apart by a NUL, which no file name holds). So a
// library found under a name is the one that name, given as a key, would find. The key of
// `requests.includedFiles`, and what a commands file's LIBRARY names are told apart by.
std::string libraryKey(std::string_view name, std::string_view commandsFile);

// The file the INCLUDE at `include` reads: as found, or as given when it was not looked up.
std::string includedLibraryFile(const RunState& state, const LinkRequests& requests,
                                const CommandPlace& include);

} // namespace zendrel
