#include "objfile/object_locator.hpp"

#include <algorithm>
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

// The number must have been counted over the same objectText, which ends at the first Ctrl-Z or
// NUL; it is not an offset.
std::string lineAt(const RunState& state, SourcePlace place) {
    return recordLineAt(objectText(state.files[place.file].bytes), place.line);
}

} // namespace

namespace {

// A place of a record of a section, for a note: its file, line and column, and the line as read.
struct EntryPlace {
    SourcePlace place;
    std::uint32_t column = 0; // 0: no place
    std::string line;
    bool header = false;
};

// Where the table entry of `name` was entered, as the table keeps it (a linking run holds each
// name once): its header or define record.
EntryPlace findFirstEntry(const RunState& state, std::string_view name) {
    const SymbolEntry* entry = state.ExternalSymbolTable.findLast(name);
    if (entry == nullptr) {
        return {};
    }
    const EntryOrigin origin = originOf(state, *entry);
    if (origin.section == nullptr || origin.section->file >= state.files.size()) {
        return {};
    }
    const SourcePlace place{origin.section->file, origin.line};
    std::string line = lineAt(state, place);
    std::uint32_t column = 2;
    if (!origin.header) {
        // The record's first entry of the name (a second one would have been refused); for a
        // name a CHANGE gave, the first entry of its address.
        const DefineRecord record = readDefineRecord(line);
        const auto load = static_cast<std::uint32_t>(origin.section->loadAddress);
        const auto named = [&](const DefineEntry& defined) { return defined.name == name; };
        const auto placed = [&](const DefineEntry& defined) {
            return static_cast<std::int32_t>(load + defined.address) == entry->value;
        };
        auto found = std::find_if(record.entries.begin(), record.entries.end(), named);
        if (found == record.entries.end()) {
            found = std::find_if(record.entries.begin(), record.entries.end(), placed);
        }
        if (found != record.entries.end()) {
            column = static_cast<std::uint32_t>(2 + 12 * (found - record.entries.begin()));
        }
    }
    return {place, column, std::move(line), origin.header};
}

// The refer entry of `section` that gave reference number `number` to `name`: the one the
// section keeps for that number.
EntryPlace findReferEntry(const RunState& state, const ControlSection& section, std::int32_t number,
                          std::string_view name) {
    const SymbolEntry* entry = section.findReference(static_cast<std::uint32_t>(number));
    if (entry == nullptr || entry->name != name || section.file >= state.files.size()) {
        return {};
    }
    const ReferPlace& refer = section.placeOf(*entry);
    if (refer.line == 0) {
        return {};
    }
    const SourcePlace place{section.file, refer.line};
    return {place, refer.column, lineAt(state, place), false};
}

} // namespace

void noteFirstEntry(Failure& failure, const RunState& state) {
    const std::string& name = failure.pending.name;
    const EntryPlace entry = findFirstEntry(state, name);
    // Without a match the failure keeps its own place and message and simply gains no note.
    if (entry.column != 0) {
        failure.diagnostic.notes.push_back(
            noteAt(state, entry.place, entry.column, entry.line,
                   "'" + name + "' was first entered here, as " +
                       (entry.header ? "a section name" : "a defined symbol")));
    }
}

void placeOnModification(Failure& failure, const RunState& state, const ControlSection& section,
                         std::uint32_t line) {
    // A section whose file position is not among the run's files has no text to quote, so the
    // failure is left as it came.
    if (section.file >= state.files.size()) {
        return;
    }
    failure.diagnostic.file = state.files[section.file].name;
    const SourcePlace place{section.file, line};
    placeOnLine(failure.diagnostic, place.line, lineAt(state, place));
    const std::string& unresolved = failure.pending.unresolved;
    // A negative reference number is ruled out before the search, since the cast for formatHex
    // would turn it into a huge unsigned value.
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
    // Added whether or not the reference was found. Column 2 is where the section's name starts,
    // right after the H.
    const SourcePlace header{section.file, section.headerLine};
    failure.diagnostic.notes.push_back(
        noteAt(state, header, 2, lineAt(state, header),
               "in control section '" + std::string(section.name.view()) + "', which begins here"));
    // The suggested name may be a section's or a defined symbol's, and the wording of the note
    // follows from which record entered it.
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
