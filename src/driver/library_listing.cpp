#include "driver/library_listing.hpp"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string_view>

#include "common/format_hex.hpp"
#include "common/terminal_text.hpp"
#include "objfile/loader_commands.hpp"

namespace zendrel {

namespace {

void show(std::ostream& out, std::string_view text) {
    out << terminalText(text);
}

// A file's name and a line: "lib.obj:3".
void showPlace(std::ostream& out, const RunState& state, std::uint32_t file, std::uint32_t line) {
    // The file number is not checked, so it must be an index into state.files. symbolTrace keeps
    // to this because a section with a file number past the end gets an empty index and so has no
    // mentions to show.
    show(out, state.files[file].name);
    out << ':' << line;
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

std::string symbolTrace(const RunState& state, const AppliedRecords& applied,
                        const std::vector<std::string>& names) {
    if (names.empty()) {
        return {};
    }
    std::ostringstream console;
    for (std::string wanted : names) {
        if (wanted.size() < 6) {
            wanted.resize(6, ' ');
        }
        const SymbolName name(wanted);
        // Each mention as the model keeps it: its section, line and kind (0 the header or define
        // record that entered it, 1 a refer entry, 2 a modification record applied).
        struct Mention {
            std::size_t section;
            std::uint32_t line;
            int kind;
        };
        std::vector<Mention> mentions;
        const SymbolEntry* entry =
            wanted.size() == name.size() ? state.ExternalSymbolTable.findLast(name) : nullptr;
        if (entry != nullptr) {
            const EntryOrigin origin = originOf(state, *entry);
            if (origin.section != nullptr) {
                mentions.push_back(
                    {state.ExternalSymbolTable.originOf(*entry).section, origin.line, 0});
            }
        }
        for (std::size_t i = 0; i < state.SectionList.size(); ++i) {
            const ControlSection& section = *state.SectionList[i];
            for (const SymbolEntry& reference : section.references) {
                const ReferPlace& place = section.placeOf(reference);
                if (reference.name == name && place.line != 0) {
                    mentions.push_back({i, place.line, 1});
                }
            }
        }
        applied.forEach(state, [&](const AppliedModification& record) {
            if (record.symbol.name == name) {
                mentions.push_back({record.sectionIndex, record.line, 2});
            }
        });
        // In load order, each section's in line order (a definition before a reference before a
        // use on one line).
        std::stable_sort(mentions.begin(), mentions.end(), [](const Mention& a, const Mention& b) {
            return a.section != b.section ? a.section < b.section
                   : a.line != b.line     ? a.line < b.line
                                          : a.kind < b.kind;
        });
        for (const Mention& mention : mentions) {
            const ControlSection& section = *state.SectionList[mention.section];
            showPlace(console, state, section.file, mention.line);
            console << ": ";
            show(console, section.name);
            if (mention.kind == 0) {
                console << " defines ";
                show(console, name);
                console << " = " << formatHex(static_cast<std::uint32_t>(entry->value), 4);
            } else if (mention.kind == 1) {
                console << " refers to ";
                show(console, name);
            } else {
                console << " uses ";
                show(console, name);
                console << " in a modification record";
            }
            console << '\n';
        }
        if (mentions.empty()) {
            show(console, name);
            console << ": no loaded section defines, refers to or uses it\n";
        }
    }
    return console.str();
}

} // namespace zendrel
