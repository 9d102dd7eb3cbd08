#include "driver/library_listing.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <span>
#include <sstream>
#include <string_view>
#include <utility>

#include "common/format_hex.hpp"
#include "common/terminal_text.hpp"
#include "objfile/loader_commands.hpp"
#include "objfile/source_file.hpp"

namespace zendrel {

namespace {

void show(std::ostream& out, std::string_view text) {
    out << terminalText(text);
}

// A file's name and a line: "lib.obj:3".
void showPlace(std::ostream& out, const RunState& state, std::uint32_t file, std::uint32_t line) {
    show(out, state.files[file].name);
    out << ':' << line;
}

// The index of each loaded section, in load order: the library step's (the input files', then
// the chosen sections'), with the names as the commands had them entered, or (a run that searches
// no library) read from the files' text and renamed as the commands have them entered.
std::vector<IndexedSection> indexLoadedSections(const RunState& state,
                                                const LibraryLoad& libraries) {
    if (libraries.loaded.size() + libraries.chosen.size() == state.SectionList.size()) {
        std::vector<IndexedSection> loaded = libraries.loaded;
        for (const ChosenSection& chosen : libraries.chosen) {
            loaded.push_back(libraries.indexes[chosen.library][chosen.section]);
        }
        return loaded;
    }
    std::map<std::pair<std::uint32_t, std::uint32_t>, IndexedSection> byHeader;
    std::vector<bool> indexed(state.files.size(), false);
    for (const auto& section : state.SectionList) {
        if (section->file < state.files.size() && !indexed[section->file]) {
            indexed[section->file] = true;
            for (IndexedSection& found :
                 indexSections(objectText(state.files[section->file].bytes))) {
                byHeader.emplace(std::make_pair(section->file, found.headerLine), std::move(found));
            }
        }
    }
    std::vector<IndexedSection> loaded;
    for (const auto& section : state.SectionList) {
        const auto found = byHeader.find({section->file, section->headerLine});
        loaded.push_back(found == byHeader.end() ? IndexedSection{} : found->second);
        if (state.nameCommands.renames()) {
            for (NamedLine& named : loaded.back().names) {
                named.name = state.nameCommands.nameOf(named.name);
            }
        }
    }
    return loaded;
}

} // namespace

std::string whyLoadedListing(const RunState& state, const LibraryLoad& libraries) {
    std::ostringstream console;
    CommandLines includeLines(state);
    for (std::size_t i = 0; i < libraries.chosen.size(); ++i) {
        const ChosenSection& chosen = libraries.chosen[i];
        const IndexedSection& section = libraries.indexes[chosen.library][chosen.section];
        show(console, section.definitions()[0].name); // its name as entered
        console << ' ';
        showPlace(console, state, libraries.files[chosen.library], section.headerLine);
        if (chosen.included) {
            const CommandPlace& place = libraries.includes[chosen.neededBy];
            console << ": loaded by INCLUDE at ";
            show(console, commandFileName(state, place));
            console << ':' << includeLines.lineOf(place) << '\n';
            continue;
        }
        const std::size_t by =
            chosen.byChosen ? libraries.inputSections + chosen.neededBy : chosen.neededBy;
        const ControlSection& referrer = *state.SectionList[by];
        console << ": loaded for ";
        show(console, chosen.symbol);
        console << " needed by ";
        show(console, referrer.name);
        console << ' ';
        showPlace(console, state, referrer.file, chosen.line);
        console << '\n';
    }
    return console.str();
}

std::string symbolTrace(const RunState& state, const LibraryLoad& libraries,
                        const std::vector<std::string>& names) {
    if (names.empty()) {
        return {};
    }
    std::ostringstream console;
    const std::vector<IndexedSection> loaded = indexLoadedSections(state, libraries);
    for (std::string wanted : names) {
        if (wanted.size() < 6) {
            wanted.resize(6, ' ');
        }
        const SymbolName name(wanted);
        bool found = false;
        for (std::size_t i = 0; i < loaded.size(); ++i) {
            const ControlSection& section = *state.SectionList[i];
            // Each kind of mention with its line, put in line order.
            std::vector<std::pair<std::uint32_t, int>> mentions;
            const std::span<const NamedLine> kinds[] = {
                loaded[i].definitions(), loaded[i].referenceNames(), loaded[i].useNames()};
            for (int kind = 0; kind < 3; ++kind) {
                for (const NamedLine& mention : kinds[kind]) {
                    if (mention.name == name) {
                        mentions.emplace_back(mention.line, kind);
                    }
                }
            }
            std::stable_sort(mentions.begin(), mentions.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (const auto& [line, kind] : mentions) {
                found = true;
                showPlace(console, state, section.file, line);
                console << ": ";
                show(console, section.name);
                if (kind == 0) {
                    console << " defines ";
                    show(console, name);
                    const SymbolEntry* entry = state.ExternalSymbolTable.findLast(name);
                    console << " = "
                            << formatHex(static_cast<std::uint32_t>(entry ? entry->value : 0), 4);
                } else if (kind == 1) {
                    console << " refers to ";
                    show(console, name);
                } else {
                    console << " uses ";
                    show(console, name);
                    console << " in a modification record";
                }
                console << '\n';
            }
        }
        if (!found) {
            show(console, name);
            console << ": no loaded section defines, refers to or uses it\n";
        }
    }
    return console.str();
}

} // namespace zendrel
