#include "objfile/library_loader.hpp"

#include <optional>
#include <string_view>
#include <unordered_map>

#include "common/limits.hpp"
#include "common/messages.hpp"
#include "objfile/loader_commands.hpp"
#include "objfile/object_locator.hpp"
#include "objfile/object_reader.hpp"
#include "objfile/source_file.hpp"
#include "objfile/symbol_table.hpp"

namespace zendrel {

namespace {

// A failure of `message` located at the command's place.
[[noreturn]] void failAtCommand(const RunState& state, const std::string& message,
                                const CommandPlace& place, const std::string& detail) {
    Failure failure(message, place.column, detail);
    placeAtCommand(failure.diagnostic, state, place);
    throw failure;
}

// Where a command names a library: its place, the column that of the file name, and the
// command's word.
struct LibraryCommand {
    CommandPlace place;
    const char* word = "";
};

// The position of library `name` among those of `load`, read and indexed when it is not there
// yet. A library that cannot be read, named by a command (`command`), fails at the command.
std::uint32_t libraryNamed(RunState& state, DiskInterface& disk, LibraryLoad& load,
                           std::unordered_map<std::string, std::uint32_t>& known,
                           const std::string& name,
                           const std::optional<LibraryCommand>& command = std::nullopt) {
    const auto found = known.find(name);
    if (found != known.end()) {
        return found->second;
    }
    std::uint32_t file = 0;
    try {
        file =
            readLibraryFile(state, disk, name, maximumInputText, command ? command->word : nullptr);
    } catch (Failure& failure) {
        if (command) {
            placeAtCommand(failure.diagnostic, state, command->place);
        }
        throw;
    }
    load.names.push_back(name);
    load.files.push_back(file);
    load.indexes.push_back(indexSections(objectText(state.files[file].bytes)));
    const auto position = static_cast<std::uint32_t>(load.names.size() - 1);
    known.emplace(name, position);
    return position;
}

// Each name of the sections `sections` put in a set (a SymbolTable used as one), as the files
// give them: the sections' own names, or every name their records give.
void addNames(SymbolTable& set, const std::vector<IndexedSection>& sections, bool everyName) {
    for (const IndexedSection& section : sections) {
        set.appendNew({section.name, 0});
        if (everyName) {
            for (const NamedLine& named : section.names) {
                set.appendNew({named.name, 0});
            }
        }
    }
}

// The commands checked against what the files hold, each with one look-up: a DELETE must name a
// section of an input file or library, a CHANGE a name that some section's records give (both
// as the files give them, deleted sections included).
void checkCommands(const RunState& state, const LinkRequests& requests,
                   const std::vector<IndexedSection>& inputs, const LibraryLoad& load) {
    if (!requests.deletes.empty()) {
        SymbolTable sections;
        addNames(sections, inputs, false);
        for (const std::vector<IndexedSection>& index : load.indexes) {
            addNames(sections, index, false);
        }
        for (const LinkRequests::Named& deletion : requests.deletes) {
            if (!sections.contains(deletion.name)) {
                failAtCommand(state, message::deletedNotFound + deletion.name, deletion.place,
                              "no input file or library has a section of this name");
            }
        }
    }
    if (!requests.changes.empty()) {
        SymbolTable mentioned;
        addNames(mentioned, inputs, true);
        for (const std::vector<IndexedSection>& index : load.indexes) {
            addNames(mentioned, index, true);
        }
        for (const LinkRequests::Change& change : requests.changes) {
            if (!mentioned.contains(change.from)) {
                failAtCommand(state, message::changedNotFound + change.from, change.place,
                              "no section defines it or refers to it");
            }
        }
    }
}

// The names of `sections` as the CHANGE commands have them entered (the section's own `name`
// stays as its header gives it: a DELETE names that).
void renameIndexed(std::vector<IndexedSection>& sections, const NameCommands& commands) {
    for (IndexedSection& section : sections) {
        for (NamedLine& named : section.names) {
            named.name = commands.nameOf(named.name);
        }
    }
}

} // namespace

LibraryLoad loadLibraries(RunState& state, DiskInterface& disk, const LinkRequests& requests) {
    LibraryLoad load;
    if (requests.empty()) {
        return load;
    }
    state.currentPass = 1;
    load.inputSections = state.SectionList.size();
    const NameCommands& commands = state.nameCommands;
    // Every section of the input files, deleted ones too, as the files give them: indexed by
    // pass 1 as it read them.
    std::vector<IndexedSection> inputs = std::move(state.inputIndex);
    state.inputIndex.clear();
    std::unordered_map<std::string, std::uint32_t> known;
    for (std::size_t i = 0; i < requests.libraries.size(); ++i) {
        const CommandPlace* place = requests.libraryPlace(i);
        libraryNamed(state, disk, load, known, requests.libraries[i],
                     place != nullptr ? std::optional<LibraryCommand>({*place, "LIBRARY"})
                                      : std::nullopt);
    }
    SearchRules rules;
    rules.deleted = requests.deletedNames();
    // For each library an INCLUDE names, its sections by name, the first of each name.
    std::vector<std::optional<SymbolTable>> byName;
    for (const LinkRequests::Include& include : requests.includes) {
        CommandPlace libraryPlace = include.place;
        libraryPlace.column = include.libraryColumn;
        const std::uint32_t library = libraryNamed(state, disk, load, known, include.library,
                                                   LibraryCommand{libraryPlace, "INCLUDE"});
        byName.resize(load.indexes.size());
        if (!byName[library]) {
            SymbolTable& names = byName[library].emplace();
            const std::vector<IndexedSection>& index = load.indexes[library];
            names.reserve(index.size());
            for (std::size_t at = 0; at < index.size(); ++at) {
                names.appendNew({index[at].name, static_cast<std::int32_t>(at)});
            }
        }
        const SymbolEntry* found = byName[library]->findLast(include.section);
        if (found == nullptr) {
            failAtCommand(state, message::includedNotFound + include.section, include.place,
                          "the library " + argumentWindow(include.library) +
                              " has no section of this name");
        }
        if (!commands.deletes(include.section)) {
            rules.included.push_back({library, static_cast<std::uint32_t>(found->value)});
            load.includes.push_back(include.place);
        }
    }
    checkCommands(state, requests, inputs, load);
    // The sections loaded, as pass 1 read them: those not deleted, under their new names.
    for (IndexedSection& section : inputs) {
        if (!commands.deletes(section.name)) {
            load.loaded.push_back(std::move(section));
        }
    }
    if (commands.renames()) {
        renameIndexed(load.loaded, commands);
        for (std::vector<IndexedSection>& index : load.indexes) {
            renameIndexed(index, commands);
        }
    }
    rules.unsearched = commands.nocalls();
    load.chosen = searchLibraries(load.loaded, load.indexes, rules);
    for (const ChosenSection& chosen : load.chosen) {
        const IndexedSection& section = load.indexes[chosen.library][chosen.section];
        // A section INCLUDE loads whose name is entered already (an input file's own section,
        // say): the failure stands at the command, its note where the name was entered.
        if (chosen.included && state.ExternalSymbolTable.contains(section.name)) {
            Failure failure = namedFailure(message::duplicateSymbol, section.name.view(),
                                           load.includes[chosen.neededBy].column,
                                           "INCLUDE loads a second section of this name");
            failure.diagnostic.kind = DiagnosticKind::DuplicateSymbol;
            placeAtCommand(failure.diagnostic, state, load.includes[chosen.neededBy]);
            failure.pending.name = std::string(section.name.view());
            noteFirstEntry(failure, state);
            throw failure;
        }
        loadObjectSection(state, load.files[chosen.library], section.begin, section.end,
                          section.headerLine, !chosen.included);
        load.loaded.push_back(section);
    }
    // Every section is loaded: a NOCALL name that none defines is entered as left unresolved.
    for (const SymbolName& name : commands.nocalls()) {
        state.ExternalSymbolTable.appendUnresolved(name);
    }
    return load;
}

} // namespace zendrel
