#include "link/unresolved_symbols.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/diagnostic.hpp"
#include "common/format_hex.hpp"
#include "common/hex_field.hpp"
#include "common/messages.hpp"
#include "link/modification.hpp"
#include "objfile/name_suggestion.hpp"
#include "objfile/object_locator.hpp"
#include "objfile/records.hpp"
#include "objfile/source_file.hpp"

namespace zendrel {

namespace {

// A record that uses a name no symbol stands for.
struct Place {
    std::uint32_t section = 0; // in the section list
    std::uint32_t line = 0;
    std::uint32_t offset = 0; // where the record's line begins in its file's text
    std::int32_t number = -1; // the reference number that named it; -1: the record itself
};

// A name that does not resolve: the places told (the first the error's), and how many records
// use it.
struct NameAccount {
    std::string name;
    std::vector<Place> places;
    std::uint64_t uses = 0;
};

// Every name that does not resolve, in the order pass 2 meets them: those told, and how many
// more there are.
struct Accounts {
    std::vector<NameAccount> told;
    std::uint64_t namesNotTold = 0;
};

Accounts collectAccounts(const RunState& state) {
    Accounts accounts;
    // Each name met: its place in `told`, or none for a name past those told.
    std::unordered_map<std::string, std::optional<std::size_t>> met;
    // The line of a record, counted on from the last one asked in the same file (pass 2's order
    // goes forward through a file, but library sections may come back to an earlier place).
    std::optional<std::uint32_t> countedFile;
    std::string_view text;
    LineCounter lines(text);
    std::uint32_t lastOffset = 0;
    forEachUnresolvedUse(state, [&](const UnresolvedUse& use) {
        const ControlSection& section = *state.SectionList[use.section];
        std::string name(use.name.view());
        auto [at, added] = met.try_emplace(name);
        if (added) {
            if (accounts.told.size() < unresolvedNamesShown) {
                at->second = accounts.told.size();
                accounts.told.push_back({std::move(name), {}, 0});
            } else {
                ++accounts.namesNotTold;
            }
        }
        if (!at->second) {
            return true;
        }
        NameAccount& account = accounts.told[*at->second];
        ++account.uses;
        if (account.places.size() < unresolvedPlacesShown) {
            const std::uint32_t offset = section.modifications[use.record];
            if (countedFile != section.file || offset < lastOffset) {
                countedFile = section.file;
                text = objectText(state.files[section.file].bytes);
                lines = LineCounter(text);
            }
            lastOffset = offset;
            account.places.push_back({use.section, lines.lineAt(offset), offset, use.number});
        }
        return true;
    });
    return accounts;
}

// A defined name of a library section: the library, the section in its index, the definition.
struct LibraryName {
    std::uint32_t library = 0;
    std::uint32_t section = 0;
    std::uint32_t definition = 0;
};

std::vector<LibraryName> libraryNames(const LibraryLoad& libraries) {
    std::vector<LibraryName> names;
    for (std::size_t l = 0; l < libraries.indexes.size(); ++l) {
        const std::vector<IndexedSection>& index = libraries.indexes[l];
        for (std::size_t s = 0; s < index.size(); ++s) {
            for (std::size_t d = 0; d < index[s].definitions().size(); ++d) {
                names.push_back({static_cast<std::uint32_t>(l), static_cast<std::uint32_t>(s),
                                 static_cast<std::uint32_t>(d)});
            }
        }
    }
    return names;
}

struct Context {
    Context(const RunState& state_, const LibraryLoad& libraries_)
        : state(state_), libraries(libraries_), libraryNames(zendrel::libraryNames(libraries_)) {
        for (const LibraryName& at : libraryNames) {
            libraryDefined.emplace(named(at).name.view());
        }
    }
    const RunState& state;
    const LibraryLoad& libraries;
    std::vector<LibraryName> libraryNames;
    std::unordered_set<std::string> libraryDefined; // the names of libraryNames, to look up

    [[nodiscard]] const NamedLine& named(const LibraryName& at) const {
        return libraries.indexes[at.library][at.section].definitions()[at.definition];
    }
    [[nodiscard]] bool defines(std::string_view name) const {
        return state.ExternalSymbolTable.contains(name) ||
               libraryDefined.contains(std::string(name));
    }
};

Diagnostic noteOn(const SourceFile& file, std::uint32_t line, std::uint32_t column,
                  const std::string& source, std::string message) {
    Diagnostic note;
    note.severity = Severity::Note;
    note.file = file.name;
    note.column = column;
    note.message = std::move(message);
    placeOnLine(note, line, source);
    return note;
}

// The note at the library's record that defines `at`: its header or a define record.
Diagnostic libraryDefinitionNote(const Context& context, const LibraryName& at) {
    const NamedLine& named = context.named(at);
    const SourceFile& file = context.state.files[context.libraries.files[at.library]];
    const std::string line = recordLineAt(objectText(file.bytes), named.line);
    const bool header = !line.empty() && line[0] == 'H';
    std::uint32_t column = 2;
    if (!header) {
        const DefineRecord record = readDefineRecord(line);
        for (std::size_t k = 0; k < record.entries.size(); ++k) {
            if (record.entries[k].name == named.name.view()) {
                column = static_cast<std::uint32_t>(2 + 12 * k);
                break;
            }
        }
    }
    return noteOn(file, named.line, column, line,
                  "'" + named.name + "' is " +
                      (header ? "the name of a library section that begins here"
                              : "defined here, in a library section") +
                      "; the section is loaded once a record names it");
}

// The closest defined name to `name`, from the table or a library (the table's when they are
// as close): set as the table's suggestion in `failure.pending`, or returned as a library's.
std::optional<LibraryName> suggest(Failure& failure, const Context& context,
                                   const std::string& name) {
    const std::span<const SymbolEntry> entries = context.state.ExternalSymbolTable.entries();
    const CloseName inTable = closestNameAmong(
        entries.size(), [&](std::size_t i) { return entries[i].name.view(); }, name);
    const CloseName inLibrary = closestNameAmong(
        context.libraryNames.size(),
        [&](std::size_t i) { return context.named(context.libraryNames[i]).name.view(); }, name);
    const bool fromTable =
        inTable.position < entries.size() && (inLibrary.position >= context.libraryNames.size() ||
                                              inTable.distance <= inLibrary.distance);
    if (fromTable) {
        failure.pending.suggestion = std::string(entries[inTable.position].name.view());
        failure.diagnostic.message += "; did you mean '" + failure.pending.suggestion + "'?";
        return std::nullopt;
    }
    if (inLibrary.position < context.libraryNames.size()) {
        const LibraryName at = context.libraryNames[inLibrary.position];
        failure.diagnostic.message +=
            "; did you mean '" + std::string(context.named(at).name.view()) + "'?";
        return at;
    }
    return std::nullopt;
}

// The bare names of a refer record a note names and numbers; past them it says "...".
constexpr std::size_t bareNamesShown = 4;

bool isHex(char c) {
    return hexDigitValue(c) >= 0;
}

// A refer record of bare names (`RCALC  ABS   `) whose first name begins with two hex digits
// reads as numbered entries (reference CA, 'LC  AB'): when reference `number` that names `name`
// stands in such a record of `section`, and the record read as bare names gives a defined name,
// a note at it says what happened and how to write it.
std::optional<Diagnostic> bareNamesNote(const Context& context, const ControlSection& section,
                                        std::int32_t number, const std::string& name) {
    const SourceFile& file = context.state.files[section.file];
    RecordLines lines(objectText(file.bytes));
    std::string_view line;
    std::uint32_t lineNumber = 0;
    std::string_view found;
    std::uint32_t foundLine = 0;
    while (lines.next(line, lineNumber)) {
        if (lineNumber <= section.headerLine || line[0] != 'R') {
            if (lineNumber > section.headerLine && line[0] == 'H') {
                break;
            }
            continue;
        }
        forEachReferEntry(line, [&](const SymbolEntry& entry, std::size_t) {
            if (entry.value == number && entry.name == std::string_view(name)) {
                found = line;
                foundLine = lineNumber;
            }
        });
        if (foundLine == lineNumber) {
            break; // the record is read from a buffer that the next line may take
        }
    }
    if (found.size() < 3 || !isHex(found[1]) || !isHex(found[2])) {
        return std::nullopt;
    }
    // The record as six-column names from column 2, each without its trailing blanks.
    std::vector<std::string> bare;
    bool anyDefined = false;
    for (std::size_t at = 1; at < found.size(); at += 6) {
        std::string entry(found.substr(at, 6));
        const std::string padded = entry + std::string(6 - entry.size(), ' ');
        anyDefined = anyDefined || context.defines(padded) || context.defines(entry);
        entry.erase(entry.find_last_not_of(' ') + 1);
        if (!entry.empty()) {
            bare.push_back(std::move(entry));
        }
    }
    if (!anyDefined || bare.empty()) {
        return std::nullopt;
    }
    // The names, and the record numbered, of at most the first few: a long record is not
    // copied whole into its note.
    const std::size_t shown = std::min(bare.size(), bareNamesShown);
    const bool more = shown < bare.size();
    std::string names;
    std::string numbered = "R";
    for (std::size_t k = 0; k < shown; ++k) {
        names += (k == 0 ? "'" : k + 1 == shown && !more ? " and '" : ", '") + bare[k] + "'";
        numbered += formatHex(static_cast<std::uint32_t>(k + 2), 2) + bare[k];
        if (k + 1 < bare.size()) {
            numbered.append(6 - std::min<std::size_t>(6, bare[k].size()), ' ');
        }
    }
    if (more) {
        names += ", ...";
        numbered += "...";
    }
    const std::string digits(found.substr(1, 2));
    return noteOn(file, foundLine, 2, std::string(found),
                  "this refer record was read as numbered entries, since its columns 2-3 ('" +
                      digits + "') are hex digits, so reference " + digits + " names '" + name +
                      "'; to refer to " + names + " by name, write it as " + numbered +
                      " (01 is the section's own name), or leave it out: a modification record " +
                      "that names its symbol needs no refer entry");
}

// Tells one name: `failure` is its error, raised at its first place.
void tell(Failure& failure, const Context& context, const NameAccount* account,
          const ControlSection& section, std::uint32_t line) {
    const std::string name = failure.pending.unresolved;
    const std::optional<LibraryName> fromLibrary = suggest(failure, context, name);
    placeOnModification(failure, context.state, section, line);
    std::vector<Diagnostic>& notes = failure.diagnostic.notes;
    if (fromLibrary) {
        notes.push_back(libraryDefinitionNote(context, *fromLibrary));
    }
    if (failure.pending.referenceNumber >= 0) {
        if (std::optional<Diagnostic> note =
                bareNamesNote(context, section, failure.pending.referenceNumber, name)) {
            notes.push_back(std::move(*note));
        }
    }
    if (account != nullptr) {
        for (std::size_t p = 1; p < account->places.size(); ++p) {
            const Place& place = account->places[p];
            const SourceFile& file =
                context.state.files[context.state.SectionList[place.section]->file];
            notes.push_back(noteOn(file, place.line, 11,
                                   recordLineFrom(objectText(file.bytes), place.offset),
                                   "'" + name + "' is used here too"));
        }
        if (account->uses > account->places.size()) {
            Diagnostic more;
            more.severity = Severity::Note;
            const std::uint64_t left = account->uses - account->places.size();
            more.message = "'" + name + "' is used by " + std::to_string(left) + " more " +
                           (left == 1 ? "record" : "records");
            notes.push_back(std::move(more));
        }
    }
    if (!context.libraries.names.empty()) {
        std::string searched;
        for (const std::string& library : context.libraries.names) {
            searched += (searched.empty() ? "" : ", ") + argumentWindow(library);
        }
        Diagnostic note;
        note.severity = Severity::Note;
        note.message = message::librariesSearched + searched;
        notes.push_back(std::move(note));
    }
    failure.pending.suggestion.clear();
}

} // namespace

void describeUnresolved(Failure& failure, const RunState& state, const LibraryLoad& libraries,
                        const ControlSection& section, std::uint32_t line) {
    const Context context(state, libraries);
    const Accounts accounts = collectAccounts(state);
    const auto first =
        std::find_if(accounts.told.begin(), accounts.told.end(), [&](const NameAccount& account) {
            return account.name == failure.pending.unresolved;
        });
    tell(failure, context, first == accounts.told.end() ? nullptr : &*first, section, line);
    for (const NameAccount& account : accounts.told) {
        if ((first != accounts.told.end() && &account == &*first) || account.places.empty()) {
            continue;
        }
        const Place& place = account.places[0];
        Failure further = unresolvedFailure(account.name, place.number);
        tell(further, context, &account, *state.SectionList[place.section], place.line);
        failure.further.push_back(std::move(further.diagnostic));
    }
    if (accounts.namesNotTold > 0) {
        Diagnostic more;
        more.severity = Severity::Note;
        more.kind = DiagnosticKind::UnresolvedSymbol;
        more.message = std::to_string(accounts.namesNotTold) + " more " +
                       (accounts.namesNotTold == 1 ? "name does" : "names do") +
                       " not resolve; only the first " + std::to_string(unresolvedNamesShown) +
                       " are told";
        failure.further.push_back(std::move(more));
    }
}

} // namespace zendrel
