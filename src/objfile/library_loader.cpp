#include "objfile/library_loader.hpp"

#include <optional>
#include <string_view>
#include <unordered_map>

#include "common/limits.hpp"
#include "common/messages.hpp"
#include "objfile/library_path.hpp"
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
    Failure failure(message, 0, detail);
    placeAtCommand(failure.diagnostic, state, place);
    throw failure;
}

// Where a command names a library: its place, the column that of the file name, and the
// command's word.
struct LibraryCommand {
    CommandPlace place;
    const char* word = "";
};

// The position of library `name` (the file it was found under) among those of `load`, read and
// indexed when it is not there yet. A library that cannot be read, named by a command
// (`command`), fails at the command; one that no place holds lists the places looked.
std::uint32_t libraryNamed(RunState& state, DiskInterface& disk, LibraryLoad& load,
                           std::unordered_map<std::string, std::uint32_t>& known,
                           const std::string& name, const LibrarySearchPath& path,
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
        if (failure.diagnostic.kind == DiagnosticKind::LibraryMissing) {
            noteLibraryPlaces(failure.diagnostic, name,
                              command ? commandFileName(state, command->place) : std::string(),
                              path);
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

// The commands checked against what the files hold, in order, each with one look-up: a DELETE
// must name a section of an input file or library, a CHANGE a name that some section's records
// give.
void checkCommands(const RunState& state, const LinkRequests& requests,
                   const CommandsFound& found) {
    const NameCommands& commands = state.nameCommands;
    for (const CommandPlace deletion : requests.deletes) {
        const SymbolName name = commandName(state, deletion);
        if (!found.deleted[commands.deleteSlot(name)]) {
            failAtCommand(state, message::deletedNotFound + name, deletion,
                          "no input file or library has a section of this name");
        }
    }
    for (const CommandPlace change : requests.changes) {
        const SymbolName from = commandName(state, change);
        if (!found.changed[commands.changeSlot(from)]) {
            failAtCommand(state, message::changedNotFound + from, change,
                          "no section defines it or refers to it");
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
    // Every section of the input files, deleted ones too, as the files give them, indexed by pass 1
    // as it read them: kept for the search when there are libraries, else only looked through for
    // the commands' check.
    CommandsFound found = std::move(state.inputsFound);
    std::vector<IndexedSection> inputs = std::move(state.inputIndex);
    state.inputIndex.clear();
    for (const IndexedSection& section : inputs) {
        found.markInput(commands, section);
    }
    std::unordered_map<std::string, std::uint32_t> known;
    for (std::size_t i = 0; i < requests.libraries.size(); ++i) {
        const CommandPlace* place = requests.libraryPlace(i);
        libraryNamed(state, disk, load, known, requests.libraries[i], requests.searchPath,
                     place != nullptr ? std::optional<LibraryCommand>({*place, "LIBRARY"})
                                      : std::nullopt);
    }
    SearchRules rules;
    if (!requests.deletes.empty()) {
        rules.deleted = [&](const SymbolName& name) { return commands.deletes(name); };
    }
    // For each library an INCLUDE names, its sections by name, the first of each name.
    std::vector<std::optional<SymbolTable>> byName;
    for (const CommandPlace include : requests.includes) {
        const SymbolName sectionName = commandName(state, include);
        const std::string libraryName = includedLibraryFile(state, requests, include);
        const std::uint32_t library =
            libraryNamed(state, disk, load, known, libraryName, requests.searchPath,
                         LibraryCommand{includedLibraryPlace(state, include), "INCLUDE"});
        byName.resize(load.indexes.size());
        if (!byName[library]) {
            SymbolTable& names = byName[library].emplace();
            const std::vector<IndexedSection>& index = load.indexes[library];
            names.reserve(index.size());
            for (std::size_t at = 0; at < index.size(); ++at) {
                names.appendNew({index[at].name, static_cast<std::int32_t>(at)});
            }
        }
        const SymbolEntry* found = byName[library]->findLast(sectionName);
        if (found == nullptr) {
            failAtCommand(state, message::includedNotFound + sectionName, include,
                          "the library " + argumentWindow(libraryName) +
                              " has no section of this name");
        }
        if (!commands.deletes(sectionName)) {
            rules.included.push_back({library, static_cast<std::uint32_t>(found->value)});
            load.includes.push_back(include);
        }
    }
    for (const std::vector<IndexedSection>& index : load.indexes) {
        found.mark(commands, index);
    }
    checkCommands(state, requests, found);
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
    if (!requests.nocalls.empty()) {
        rules.unsearched = [&](const SymbolName& name) { return commands.leftUnresolved(name); };
    }
    load.chosen = searchLibraries(load.loaded, load.indexes, rules);
    for (const ChosenSection& chosen : load.chosen) {
        const IndexedSection& section = load.indexes[chosen.library][chosen.section];
        // A section INCLUDE loads whose name is entered already (an input file's own section,
        // say): the failure stands at the command, its note where the name was entered.
        if (chosen.included && state.ExternalSymbolTable.contains(section.name)) {
            Failure failure = namedFailure(message::duplicateSymbol, section.name.view(), 0,
                                           "INCLUDE loads a second section of this name");
            failure.diagnostic.kind = DiagnosticKind::DuplicateSymbol;
            placeAtCommand(failure.diagnostic, state, load.includes[chosen.neededBy]);
            failure.pending.name = std::string(section.name.view());
            noteFirstEntry(failure, state);
            throw failure;
        }
        loadObjectSection(state, load.files[chosen.library], section.begin, section.end,
                          section.headerLine, !chosen.included);
        found.markNeeds(commands, section, true);
    }
    // Every section is loaded: a NOCALL name that none defines and some section needs is entered
    // as left unresolved, in the order the commands give them.
    state.ExternalSymbolTable.reserve(state.ExternalSymbolTable.allEntries().size() +
                                      found.neededNames);
    commands.forEachNocall([&](const SymbolName& name) {
        if (found.needed[commands.nocallSlot(name)]) {
            state.ExternalSymbolTable.appendUnresolved(name);
        }
    });
    return load;
}

} // namespace zendrel
