#include "objfile/object_locator.hpp"

#include <set>
#include <string>
#include <utility>

#include "objfile/records.hpp"

namespace zendrel {

namespace {

// A place in file `place.file`, for a note.
Diagnostic noteAt(const RunState& state, SourcePlace place, std::uint32_t column,
                  const std::string& line, std::string message) {
    Diagnostic note;
    note.severity = Severity::Note;
    note.file = state.files[place.file].name;
    note.column = column;
    note.message = std::move(message);
    placeOnLine(note, place.line, line);
    return note;
}

std::string lineAt(const RunState& state, SourcePlace place) {
    return recordLineAt(objectText(state.files[place.file].bytes), place.line);
}

} // namespace

void noteFirstEntry(Failure& failure, const RunState& state) {
    // The first header or define record of the sections loaded that gives the name: every one
    // of them entered its names, and the name was entered only once before the record that
    // fails. (A section of a library that was not needed, or one deleted, entered nothing.)
    const std::string& name = failure.pending.name;
    std::set<std::pair<std::uint32_t, std::uint32_t>> loaded;
    for (const auto& section : state.SectionList) {
        loaded.emplace(section->file, section->headerLine);
    }
    for (std::uint32_t file = 0; file < state.files.size(); ++file) {
        RecordLines lines(objectText(state.files[file].bytes));
        std::string_view line;
        std::uint32_t number = 0;
        bool inLoaded = false;
        while (lines.next(line, number)) {
            if (line[0] == 'H') {
                inLoaded = loaded.contains({file, number});
            }
            if (!inLoaded) {
                continue;
            }
            std::uint32_t column = 0;
            if (line[0] == 'H' && line.size() >= 14 && line.substr(1, 6) == name) {
                column = 2;
            } else if (line[0] == 'D') {
                const DefineRecord record = readDefineRecord(line);
                for (std::size_t k = 0; k < record.entries.size() && column == 0; ++k) {
                    if (record.entries[k].name == name) {
                        column = static_cast<std::uint32_t>(2 + 12 * k);
                    }
                }
            }
            if (column != 0) {
                failure.diagnostic.notes.push_back(
                    noteAt(state, {file, number}, column, std::string(line),
                           "'" + name + "' was first entered here, as " +
                               (line[0] == 'H' ? "a section name" : "a defined symbol")));
                return;
            }
        }
    }
}

void placeOnModification(Failure& failure, const RunState& state, const ControlSection& section,
                         std::uint32_t line) {
    if (section.file >= state.files.size()) {
        return;
    }
    failure.diagnostic.file = state.files[section.file].name;
    const SourcePlace place{section.file, line};
    placeOnLine(failure.diagnostic, place.line, lineAt(state, place));
    const SourcePlace header{section.file, section.headerLine};
    failure.diagnostic.notes.push_back(
        noteAt(state, header, 2, lineAt(state, header),
               "in control section " + std::string(section.name.view()) + ", which begins here"));
}

} // namespace zendrel
