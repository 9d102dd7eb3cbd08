// What a run asks of the library step beside its input files: the libraries to search, and the
// loader commands (sections to include or delete, symbols to rename or leave unresolved), each
// with the place it was given, for its diagnostics.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "objfile/symbol_name.hpp"

namespace zendrel {

// Where a command stands: its file, line and the column of the operand concerned, and the
// line's text (quoted by a diagnostic). An option of the command line has no file.
struct CommandPlace {
    std::string file;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    std::string text;
};

struct LinkRequests {
    // The libraries in the order searched: those of -l, then those of LIBRARY commands.
    std::vector<std::string> libraries;
    // INCLUDE name(file): section `section` of library `library`, loaded whether needed or not.
    struct Include {
        SymbolName section;
        std::string library;
        CommandPlace place;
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
