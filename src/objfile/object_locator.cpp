#include "objfile/object_locator.hpp"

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
    const SymbolEntry* entry = state.ExternalSymbolTable.findLast(failure.pending.name);
    if (entry == nullptr) {
        return;
    }
    const auto index = static_cast<std::size_t>(entry - state.ExternalSymbolTable.entries().data());
    if (index >= state.entryPlaces.size() || state.entryPlaces[index].file >= state.files.size()) {
        return;
    }
    const SourcePlace place = state.entryPlaces[index];
    const std::string line = lineAt(state, place);
    // The column of the name in its record: a header's, or that of its define entry.
    std::uint32_t column = 0;
    if (!line.empty() && line[0] == 'H') {
        column = 2;
    } else if (!line.empty() && line[0] == 'D') {
        const DefineRecord record = readDefineRecord(line);
        for (std::size_t k = 0; k < record.entries.size() && column == 0; ++k) {
            if (record.entries[k].name == failure.pending.name) {
                column = static_cast<std::uint32_t>(2 + 12 * k);
            }
        }
    }
    if (column == 0) {
        return;
    }
    failure.diagnostic.notes.push_back(
        noteAt(state, place, column, line,
               "'" + failure.pending.name + "' was first entered here, as " +
                   (line[0] == 'H' ? "a section name" : "a defined symbol")));
}

void placeOnModification(Failure& failure, const RunState& state, const ControlSection& section) {
    if (section.file >= state.files.size()) {
        return;
    }
    failure.diagnostic.file = state.files[section.file].name;
    const std::uint32_t record = failure.pending.record;
    if (record >= section.modificationLines.size()) {
        return;
    }
    const SourcePlace place{section.file, section.modificationLines[record]};
    placeOnLine(failure.diagnostic, place.line, lineAt(state, place));
    const SourcePlace header{section.file, section.headerLine};
    failure.diagnostic.notes.push_back(
        noteAt(state, header, 2, lineAt(state, header),
               "in control section " + std::string(section.name.view()) + ", which begins here"));
}

} // namespace zendrel
