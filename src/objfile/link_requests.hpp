// What a run asks of the library step beside its input files: the libraries to search, and the
// loader commands (sections to include or delete, symbols to rename or leave unresolved), each
// with the place it was given, for its diagnostics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "objfile/symbol_name.hpp"

namespace zendrel {

// Where a command stands: its commands file (its position among the run's, RunState's
// `commandFiles`, which keep the text a diagnostic quotes), its line and the column of the operand
// concerned (objfile/loader_commands: placeAtCommand, commandFileName).
struct CommandPlace {
    std::uint32_t file = 0;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

struct LinkRequests {
    // The libraries in the order searched: those of -l, then those of LIBRARY commands, each
    // once (a library named again is searched where it was named first).
    std::vector<std::string> libraries;
    // Where the LIBRARY command of each library it added stands, its column that of the file
    // name: the last libraryPlaces.size() libraries are those.
    std::vector<CommandPlace> libraryPlaces;
    // INCLUDE name(file): section `section` of library `library`, loaded whether needed or not.
    // The place's column is that of the section name; `libraryColumn` that of the file name.
    struct Include {
        SymbolName section;
        std::string library;
        CommandPlace place;
        std::uint32_t libraryColumn = 0;
    };
    std::vector<Include> includes;
    // DELETE name (a section never loaded) and NOCALL name (a reference left unresolved).
    struct Named {
        SymbolName name;
        CommandPlace place;
    };
    std::vector<Named> deletes;
    std::vector<Named> nocalls;
    // CHANGE from,to: the external symbol `from` is called `to` wherever it stands. The place's
    // column is that of `from`; `toColumn` that of `to`.
    struct Change {
        SymbolName from;
        SymbolName to;
        CommandPlace place;
        std::uint32_t toColumn = 0;
    };
    std::vector<Change> changes;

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
    // The names of the sections deleted.
    [[nodiscard]] std::vector<SymbolName> deletedNames() const {
        std::vector<SymbolName> names;
        for (const Named& named : deletes) {
            names.push_back(named.name);
        }
        return names;
    }
};

} // namespace zendrel
