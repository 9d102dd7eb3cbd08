// What a run asks of the library step beside its input files: the libraries to search, and the
// loader commands (sections to include or delete, symbols to rename or leave unresolved), each
// kept as the place it was given: where its operand begins in the kept text of its commands file
// (RunState::commandFiles). The names are read there when they are needed
// (objfile/loader_commands: commandName and the others), so that a command costs four bytes
// beside its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace zendrel {

// Where a command's operand stands: its offset among the bytes of every commands file of the run,
// one file after another (RunState::commandFileStarts gives where each begins). Its file, line and
// column are counted from the kept text when a diagnostic or a listing needs them
// (objfile/loader_commands: placeAtCommand, commandFileName, CommandLines).
struct CommandPlace {
    std::uint32_t at = 0;
    friend bool operator==(CommandPlace a, CommandPlace b) { return a.at == b.at; }
};

// The folders a library is looked for in when it is not found as given (objfile/library_path):
// those of -L, in order, then those of ZENDREL_LIBRARY_PATH, in order.
struct LibrarySearchPath {
    std::vector<std::string> optionFolders;
    std::vector<std::string> variableFolders;
};

struct LinkRequests {
    // The libraries in the order searched: those of -l, then those of LIBRARY commands, each
    // once (a library named again is searched where it was named first), each under the name it
    // was found under (objfile/library_path: findLibrary), or as given when it was found nowhere.
    std::vector<std::string> libraries;
    // Where the LIBRARY command of each library it added stands, at its file name: the last
    // libraryPlaces.size() libraries are those.
    std::vector<CommandPlace> libraryPlaces;
    // INCLUDE name(file), at its section name: section `name` of library `file`, loaded whether
    // needed or not.
    std::vector<CommandPlace> includes;
    // DELETE name, at the name: a section never loaded.
    std::vector<CommandPlace> deletes;
    // Where the libraries are looked for, beside the commands file that names one and as given.
    LibrarySearchPath searchPath;
    // The file each library an INCLUDE names was found under, by the folder of its commands file
    // and the name as given (objfile/library_path: libraryKey); a library not looked up yet is read
    // as given.
    std::unordered_map<std::string, std::string> includedFiles;
    // CHANGE from,to, at `from`: the external symbol `from` is called `to` wherever it stands.
    std::vector<CommandPlace> changes;
    // NOCALL name[,name...], at its first name: references left unresolved. One place a line,
    // however many names it gives.
    std::vector<CommandPlace> nocalls;

    // Whether anything at all is asked beside the input files.
    [[nodiscard]] bool empty() const {
        return libraries.empty() && includes.empty() && deletes.empty() && nocalls.empty() &&
               changes.empty();
    }
    // Where the LIBRARY command that named library `index` of `libraries` stands; none for a
    // library of the command line.
    [[nodiscard]] const CommandPlace* libraryPlace(std::size_t index) const {
        const std::size_t first = libraries.size() - libraryPlaces.size();
        return index >= first && index < libraries.size() ? &libraryPlaces[index - first] : nullptr;
    }
};

} // namespace zendrel
