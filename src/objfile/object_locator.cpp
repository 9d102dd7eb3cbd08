#include "objfile/object_locator.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "common/format_hex.hpp"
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

namespace {

// Where a name was first entered in the symbol table: the first header or define record of the
// files read that gives it (each of them entered its names, a name at most once before a record
// that fails).
struct EntryPlace {
    SourcePlace place;
    std::uint32_t column = 0; // 0: the name was entered nowhere
    std::string line;
    bool header = false;
};

EntryPlace findFirstEntry(const RunState& state, std::string_view name) {
    // Only the sections loaded entered names: a section of a library that was not needed, or
    // one deleted, entered nothing.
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
                return {{file, number}, column, std::string(line), line[0] == 'H'};
            }
        }
    }
    return {};
}

// The refer entry of `section` that gave reference number `number` to `name`: the last one in the
// section's records, as the section keeps it.
EntryPlace findReferEntry(const RunState& state, const ControlSection& section, std::int32_t number,
                          std::string_view name) {
    EntryPlace found;
    RecordLines lines(objectText(state.files[section.file].bytes));
    std::string_view line;
    std::uint32_t lineNumber = 0;
    while (lines.next(line, lineNumber)) {
        if (lineNumber <= section.headerLine) {
            continue;
        }
        if (line[0] == 'H') {
            break;
        }
        if (line[0] != 'R') {
            continue;
        }
        forEachReferEntry(line, [&](const SymbolEntry& entry, std::size_t column) {
            if (entry.value == number && entry.name == name) {
                // The name's column, or the line's end when the entry is cut short before it.
                found = {{section.file, lineNumber},
                         static_cast<std::uint32_t>(std::min(column + 2, line.size() + 1)),
                         std::string(line),
                         false};
            }
        });
    }
    return found;
}

} // namespace

void noteFirstEntry(Failure& failure, const RunState& state) {
    const std::string& name = failure.pending.name;
    const EntryPlace entry = findFirstEntry(state, name);
    if (entry.column != 0) {
        failure.diagnostic.notes.push_back(
            noteAt(state, entry.place, entry.column, entry.line,
                   "'" + name + "' was first entered here, as " +
                       (entry.header ? "a section name" : "a defined symbol")));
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
    const std::string& unresolved = failure.pending.unresolved;
    if (!unresolved.empty() && failure.pending.referenceNumber >= 0) {
        const EntryPlace refer =
            findReferEntry(state, section, failure.pending.referenceNumber, unresolved);
        if (refer.column != 0) {
            failure.diagnostic.notes.push_back(noteAt(
                state, refer.place, refer.column, refer.line,
                "'" + unresolved + "' is named here, as reference " +
                    formatHex(static_cast<std::uint32_t>(failure.pending.referenceNumber), 2)));
        }
    }
    const SourcePlace header{section.file, section.headerLine};
    failure.diagnostic.notes.push_back(
        noteAt(state, header, 2, lineAt(state, header),
               "in control section '" + std::string(section.name.view()) + "', which begins here"));
    if (!failure.pending.suggestion.empty()) {
        const EntryPlace defined = findFirstEntry(state, failure.pending.suggestion);
        if (defined.column != 0) {
            failure.diagnostic.notes.push_back(
                noteAt(state, defined.place, defined.column, defined.line,
                       "'" + failure.pending.suggestion + "' is " +
                           (defined.header ? "the name of the section that begins here"
                                           : "defined here")));
        }
    }
}

void keepModificationWarning(RunState& state, const ControlSection& section, LineCounter& lines,
                             std::uint32_t offset, const RecordWarning& warning) {
    if (section.file >= state.files.size()) {
        return;
    }
    if (!state.warnings.admit()) {
        return;
    }
    const std::string_view text = lines.text();
    const std::size_t begin = std::min<std::size_t>(offset, text.size());
    std::string line(text.substr(begin, text.find('\n', begin) - begin));
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    Diagnostic diagnostic;
    diagnostic.severity = Severity::Warning;
    diagnostic.file = state.files[section.file].name;
    diagnostic.column = warning.column;
    diagnostic.message = warning.message;
    placeOnLine(diagnostic, lines.lineAt(begin), line);
    state.warnings.push_back(std::move(diagnostic));
}

} // namespace zendrel
