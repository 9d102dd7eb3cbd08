#include "objfile/library_loader.hpp"

#include <string_view>

#include "common/messages.hpp"
#include "objfile/object_reader.hpp"
#include "objfile/source_file.hpp"

namespace zendrel {

LibraryLoad loadLibraries(RunState& state, DiskInterface& disk,
                          const std::vector<std::string>& names) {
    LibraryLoad load;
    if (names.empty()) {
        return load;
    }
    load.inputSections = state.SectionList.size();
    // The sections loaded so far: those of the input files, in load order.
    std::vector<IndexedSection> loaded;
    for (std::uint32_t file = 0; file < state.files.size(); ++file) {
        for (IndexedSection& section : indexSections(objectText(state.files[file].bytes))) {
            loaded.push_back(std::move(section));
        }
    }
    for (const std::string& name : names) {
        const std::uint32_t file = readLibraryFile(state, disk, name);
        load.names.push_back(name);
        load.files.push_back(file);
        load.indexes.push_back(indexSections(objectText(state.files[file].bytes)));
    }
    load.chosen = searchLibraries(loaded, load.indexes);
    for (const ChosenSection& chosen : load.chosen) {
        const IndexedSection& section = load.indexes[chosen.library][chosen.section];
        loadObjectSection(state, load.files[chosen.library], section.begin, section.end,
                          section.headerLine);
    }
    return load;
}

void noteLibrariesSearched(Failure& failure, const LibraryLoad& libraries) {
    const std::string_view unresolved = message::unresolvedSymbol;
    if (libraries.names.empty() ||
        std::string_view(failure.what()).substr(0, unresolved.size()) != unresolved) {
        return;
    }
    std::string searched;
    for (const std::string& name : libraries.names) {
        searched += (searched.empty() ? "" : ", ") + name;
    }
    Diagnostic note;
    note.severity = Severity::Note;
    note.message = message::librariesSearched + searched;
    failure.diagnostic.notes.push_back(std::move(note));
}

} // namespace zendrel
