#include "objfile/library_loader.hpp"

#include <algorithm>
#include <string_view>

#include "common/messages.hpp"
#include "objfile/object_locator.hpp"
#include "objfile/object_reader.hpp"
#include "objfile/source_file.hpp"

namespace zendrel {

namespace {

// A failure of `message` located at the command's place.
[[noreturn]] void failAtCommand(const std::string& message, const CommandPlace& place,
                                const std::string& detail) {
    Failure failure(message, place.column, detail);
    placeOnLine(failure.diagnostic, place.line, place.text);
    failure.diagnostic.file = place.file;
    throw failure;
}

bool mentions(const IndexedSection& section, const SymbolName& name) {
    return std::any_of(section.names.begin(), section.names.end(),
                       [&](const NamedLine& named) { return named.name == name; });
}

void rename(IndexedSection& section, const SymbolName& from, const SymbolName& to) {
    section.name = section.name == from ? to : section.name;
    for (NamedLine& named : section.names) {
        named.name = named.name == from ? to : named.name;
    }
}

// The position of library `name` among those of `load`, read and indexed when it is not there
// yet.
std::uint32_t libraryNamed(RunState& state, DiskInterface& disk, LibraryLoad& load,
                           const std::string& name) {
    const auto known = std::find(load.names.begin(), load.names.end(), name);
    if (known != load.names.end()) {
        return static_cast<std::uint32_t>(known - load.names.begin());
    }
    const std::uint32_t file = readLibraryFile(state, disk, name);
    load.names.push_back(name);
    load.files.push_back(file);
    load.indexes.push_back(indexSections(objectText(state.files[file].bytes)));
    return static_cast<std::uint32_t>(load.names.size() - 1);
}

// The CHANGE commands applied to what pass 1 loaded: the table, the sections' names and their
// refer entries; pass 2 renames what modification records name.
void renameLoaded(RunState& state, const LinkRequests& requests) {
    for (const LinkRequests::Change& change : requests.changes) {
        if (change.from == change.to || !state.ExternalSymbolTable.contains(change.from)) {
            continue;
        }
        if (state.ExternalSymbolTable.contains(change.to)) {
            Failure failure(message::duplicateSymbol + change.to, change.toColumn,
                            "CHANGE would give it to a second symbol");
            failure.diagnostic.kind = DiagnosticKind::DuplicateSymbol;
            placeOnLine(failure.diagnostic, change.place.line, change.place.text);
            failure.diagnostic.file = change.place.file;
            failure.pending.name = std::string(change.to.view());
            noteFirstEntry(failure, state);
            throw failure;
        }
        state.ExternalSymbolTable.rename(change.from, change.to);
        for (const auto& section : state.SectionList) {
            section->name = section->name == change.from ? change.to : section->name;
            for (SymbolEntry& reference : section->references) {
                reference.name = reference.name == change.from ? change.to : reference.name;
            }
        }
    }
    for (const LinkRequests::Change& change : requests.changes) {
        state.nameCommands.renamed.emplace_back(change.from, change.to);
    }
    for (const LinkRequests::Named& nocall : requests.nocalls) {
        state.nameCommands.leftUnresolved.push_back(nocall.name);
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
    const std::vector<SymbolName> deleted = requests.deletedNames();
    // Every section of the input files, and those loaded from them, in load order.
    std::vector<IndexedSection> inputs;
    for (const SourceFile& file : state.files) {
        for (IndexedSection& section : indexSections(objectText(file.bytes))) {
            inputs.push_back(std::move(section));
        }
    }
    for (const std::string& name : requests.libraries) {
        libraryNamed(state, disk, load, name);
    }
    SearchRules rules;
    rules.deleted = deleted;
    for (const LinkRequests::Include& include : requests.includes) {
        const std::uint32_t library = libraryNamed(state, disk, load, include.library);
        const std::vector<IndexedSection>& index = load.indexes[library];
        const auto found = std::find_if(index.begin(), index.end(), [&](const IndexedSection& at) {
            return at.name == include.section;
        });
        if (found == index.end()) {
            failAtCommand(message::includedNotFound + include.section, include.place,
                          "the library " + argumentWindow(include.library) +
                              " has no section of this name");
        }
        if (std::find(deleted.begin(), deleted.end(), include.section) == deleted.end()) {
            rules.included.push_back({library, static_cast<std::uint32_t>(found - index.begin())});
            load.includes.push_back(include.place);
        }
    }
    const auto anySection = [&](const auto& test) {
        if (std::any_of(inputs.begin(), inputs.end(), test)) {
            return true;
        }
        return std::any_of(load.indexes.begin(), load.indexes.end(), [&](const auto& index) {
            return std::any_of(index.begin(), index.end(), test);
        });
    };
    for (const LinkRequests::Named& deletion : requests.deletes) {
        if (!anySection([&](const IndexedSection& at) { return at.name == deletion.name; })) {
            failAtCommand(message::deletedNotFound + deletion.name, deletion.place,
                          "no input file or library has a section of this name");
        }
    }
    for (const LinkRequests::Change& change : requests.changes) {
        if (!anySection([&](const IndexedSection& at) { return mentions(at, change.from); })) {
            failAtCommand(message::changedNotFound + change.from, change.place,
                          "no section defines it or refers to it");
        }
    }
    std::vector<IndexedSection> loaded;
    for (IndexedSection& section : inputs) {
        if (std::find(deleted.begin(), deleted.end(), section.name) == deleted.end()) {
            loaded.push_back(std::move(section));
        }
    }
    for (const LinkRequests::Change& change : requests.changes) {
        for (IndexedSection& section : loaded) {
            rename(section, change.from, change.to);
        }
        for (std::vector<IndexedSection>& index : load.indexes) {
            for (IndexedSection& section : index) {
                rename(section, change.from, change.to);
            }
        }
    }
    for (const LinkRequests::Named& nocall : requests.nocalls) {
        rules.unsearched.push_back(nocall.name);
    }
    load.chosen = searchLibraries(loaded, load.indexes, rules);
    for (const ChosenSection& chosen : load.chosen) {
        const IndexedSection& section = load.indexes[chosen.library][chosen.section];
        loadObjectSection(state, load.files[chosen.library], section.begin, section.end,
                          section.headerLine);
    }
    renameLoaded(state, requests);
    return load;
}

} // namespace zendrel
