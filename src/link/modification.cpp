#include "link/modification.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "common/format_hex.hpp"
#include "common/messages.hpp"
#include "link/field.hpp"
#include "link/unresolved_symbols.hpp"
#include "objfile/object_locator.hpp"
#include "objfile/source_file.hpp"

namespace zendrel {

namespace {

// The symbol of each reference entry of `section`, looked up once for all the records that use
// it (the table does not change in pass 2): a defined one, one left unresolved on purpose, or
// nullptr for a name the table lacks.
std::vector<const SymbolEntry*> referencedSymbols(const ControlSection& section,
                                                  const SymbolTable& table) {
    std::vector<const SymbolEntry*> symbols;
    symbols.reserve(section.references.size());
    for (const SymbolEntry& reference : section.references) {
        symbols.push_back(table.findNamed(reference.name));
    }
    return symbols;
}

// What a record's symbol is: found (the one its reference number stands for, or, for a record of
// a name or of a number the section has no entry for, whose columns spell a name, the one of that
// name, `renamed` when pass 1 kept a new name for it; it may be an entry left unresolved on
// purpose), or none: a name no symbol stands for (`unresolved`, named by reference `number`, or by
// the record itself for -1), or a number the section has no entry for.
struct SymbolLookup {
    enum class Outcome : std::uint8_t { Found, Unresolved, NoSuchNumber };
    Outcome outcome = Outcome::Found;
    const SymbolEntry* symbol = nullptr;    // Found
    const SymbolEntry* reference = nullptr; // the refer entry the record's number found, if any
    SymbolName unresolved;
    std::int32_t number = -1;
};

SymbolLookup lookUpSymbol(const ModificationLine& read, const SymbolName* renamed,
                          const ControlSection& section, const SymbolTable& table,
                          const std::vector<const SymbolEntry*>& referenced) {
    using Outcome = SymbolLookup::Outcome;
    const ModificationRecord& record = read.record;
    SymbolLookup found;
    found.reference =
        record.form == ModificationForm::Name ? nullptr : section.findReference(record.number);
    if (found.reference != nullptr) {
        found.symbol =
            referenced[static_cast<std::size_t>(found.reference - section.references.data())];
        if (found.symbol == nullptr) {
            found.outcome = Outcome::Unresolved;
            found.unresolved = found.reference->name;
            found.number = record.number;
        }
        return found;
    }
    if (record.form == ModificationForm::Name || record.form == ModificationForm::NumberOrName) {
        const SymbolName name = renamed != nullptr ? *renamed : read.name;
        found.symbol = table.findNamed(name);
        if (found.symbol == nullptr) {
            found.outcome = Outcome::Unresolved;
            found.unresolved = name;
        }
        return found;
    }
    found.outcome = Outcome::NoSuchNumber;
    return found;
}

// The symbol a record adds (lookUpSymbol); it may be an entry left unresolved on purpose. Raises
// "Unresolved External Symbol" or "Undefined Reference Number" when there is none. A record that
// reads both ways and whose number and name stand for two symbols is worth a warning: the number
// wins.
const SymbolEntry& symbolOf(const ModificationLine& read, const SymbolName* renamed,
                            const ControlSection& section, const SymbolTable& table,
                            const std::vector<const SymbolEntry*>& referenced,
                            RecordWarnings& slips) {
    const ModificationRecord& record = read.record;
    const SymbolLookup found = lookUpSymbol(read, renamed, section, table, referenced);
    switch (found.outcome) {
    case SymbolLookup::Outcome::Unresolved:
        throw unresolvedFailure(found.unresolved.view(), found.number);
    case SymbolLookup::Outcome::NoSuchNumber:
        fail(message::undefinedReference + formatHex(record.number, 2), 11,
             section.references.empty()
                 ? "the section has no refer record, so no reference number at all"
                 : "no entry of the section's refer records has this number");
    case SymbolLookup::Outcome::Found:
        break;
    }
    const SymbolEntry& symbol = *found.symbol;
    if (found.reference != nullptr && record.form == ModificationForm::NumberOrName) {
        const SymbolEntry* named = table.findLast(renamed != nullptr ? *renamed : read.name);
        if (named != nullptr && named != &symbol) {
            const std::string number = formatHex(record.number, 2);
            slips.push_back({11, message::numberOrName + number + ", which stands for '" +
                                     symbol.name + "', and columns 11-16 spell the defined name '" +
                                     named->name + "': the record uses the number; write it as M" +
                                     formatHex(record.address, 6) + formatHex(record.halfBytes, 2) +
                                     (record.add ? '+' : '-') + number + " to say so, or give " +
                                     number + " no refer entry in this section to use the name"});
        }
    }
    return symbol;
}

// The records of section `s` whose names pass 1 renamed, from `from` in the run's list (each
// section's follow each other); `from` is moved past them.
std::span<const RenamedUse> renamedIn(const RunState& state, std::size_t s, std::size_t& from) {
    std::size_t to = from;
    while (to < state.renamedUses.size() && state.renamedUses[to].section == s) {
        ++to;
    }
    const std::span<const RenamedUse> renamed(state.renamedUses.data() + from, to - from);
    from = to;
    return renamed;
}

// Raises "Modification Record Outside Control Section" for a field of `byteCount` bytes at
// `address` that the section's buffers do not hold.
void requireFieldInside(const ControlSection& section, std::uint32_t address,
                        std::size_t byteCount) {
    const std::size_t size = section.bufferSize();
    if (byteCount == 0 || (address <= size && byteCount <= size - address)) {
        return;
    }
    const std::uint64_t last = std::uint64_t{address} + byteCount - 1;
    fail(message::modificationOutsideSection, 2,
         "its " + std::to_string(byteCount) + "-byte field at " + formatHex(address, 4) + "-" +
             formatHex(static_cast<std::uint32_t>(std::min<std::uint64_t>(last, 0xFFFFFFFFU)), 4) +
             " is outside the section's buffer of " +
             formatHex(static_cast<std::uint32_t>(size), 4) + " positions (0000-" +
             formatHex(static_cast<std::uint32_t>(size - 1), 4) + ")");
}

// One record: the field it names patched where it lies (the bytes past the section's length
// included), and kept in `applied` with its bytes before.
// Bytes of the field inside the section's length that no text record loaded are worth a warning:
// the report shows them reserved, so the patch never shows.
void checkFieldLoaded(const ControlSection& section, std::uint32_t address, std::size_t byteCount,
                      RecordWarnings& slips) {
    const std::size_t stored = section.byteState.storedSize();
    if (address >= stored) {
        return;
    }
    const std::size_t end = std::min(stored, std::size_t{address} + byteCount);
    const ByteState* states = section.byteState.data();
    const auto loaded = [](ByteState state) { return state == ByteState::Loaded; };
    const ByteState* first = std::find_if_not(states + address, states + end, loaded);
    if (first == states + end) {
        return;
    }
    const auto last =
        static_cast<std::uint32_t>(std::find_if_not(std::make_reverse_iterator(states + end),
                                                    std::make_reverse_iterator(first), loaded)
                                       .base() -
                                   states - 1);
    const auto from = static_cast<std::uint32_t>(first - states);
    const auto fieldEnd = static_cast<std::uint32_t>(address + byteCount - 1);
    const bool one = last == from;
    std::string text = message::fieldNotLoaded;
    if (from == address && last == fieldEnd) {
        text += one ? "the field's byte " : "the field's bytes ";
    } else {
        text += one ? "byte " : "bytes ";
    }
    text += formatHex(from, 4);
    if (!one) {
        text += '-';
        text += formatHex(last, 4);
    }
    if (from != address || last != fieldEnd) {
        text += " of the field ";
        text += formatHex(address, 4);
        text += '-';
        text += formatHex(fieldEnd, 4);
    }
    text += one ? ": the report shows it" : ": the report shows them";
    text += " as reserved (..), and not the patch";
    slips.push_back({2, std::move(text)});
}

void applyRecord(ControlSection& section, const SymbolTable& table, const ModificationLine& read,
                 const SymbolName* renamed, const std::vector<const SymbolEntry*>& referenced,
                 AppliedRecords& applied, RecordWarnings& slips) {
    const ModificationRecord& record = read.record;
    if (record.form == ModificationForm::Truncated) {
        fail(message::truncatedRecord, columnAtLineEnd,
             "the modification record ends before its symbol (column 11 on)");
    }
    const SymbolEntry& symbol = symbolOf(read, renamed, section, table, referenced, slips);
    const std::size_t byteCount = fieldBytes(record.halfBytes);
    requireFieldInside(section, record.address, byteCount);
    const std::uint32_t symbolIndex = table.indexOf(symbol);
    if (table.unresolvedAt(symbolIndex)) {
        // Left as the text gave it: kept with its bytes, before and after alike.
        if (byteCount == 0) {
            applied.add(symbolIndex, nullptr, 0);
            return;
        }
        section.image.update(record.address, byteCount, [&](std::uint8_t* field) {
            applied.add(symbolIndex, field, byteCount);
        });
        return;
    }
    checkFieldLoaded(section, record.address, byteCount, slips);
    if (byteCount == 0) {
        applied.add(symbolIndex, nullptr, 0);
        return;
    }
    section.image.update(record.address, byteCount, [&](std::uint8_t* field) {
        applied.add(symbolIndex, field, byteCount);
        patchField(field, byteCount, record.halfBytes, record.add, symbol.value);
    });
}

} // namespace

Failure unresolvedFailure(std::string_view name, std::int32_t number) {
    Failure failure =
        namedFailure(message::unresolvedSymbol, name, 11,
                     number >= 0 ? "reference " + formatHex(static_cast<std::uint32_t>(number), 2) +
                                       " names a symbol that no section name or define record gives"
                                 : std::string("no section name or define record gives it"));
    failure.diagnostic.kind = DiagnosticKind::UnresolvedSymbol;
    failure.pending.unresolved = std::string(name);
    failure.pending.referenceNumber = number;
    return failure;
}

void forEachUnresolvedUse(const RunState& state,
                          const std::function<bool(const UnresolvedUse&)>& use) {
    std::size_t renamedFrom = 0;
    for (std::size_t s = 0; s < state.SectionList.size(); ++s) {
        const ControlSection& section = *state.SectionList[s];
        const std::span<const RenamedUse> renamed = renamedIn(state, s, renamedFrom);
        if (section.modifications.empty() || section.file >= state.files.size()) {
            continue;
        }
        const std::string_view text = objectText(state.files[section.file].bytes);
        const std::vector<const SymbolEntry*> referenced =
            referencedSymbols(section, state.ExternalSymbolTable);
        std::size_t nextRenamed = 0;
        for (std::size_t r = 0; r < section.modifications.size(); ++r) {
            const SymbolName* name = nullptr;
            if (nextRenamed < renamed.size() && renamed[nextRenamed].record == r) {
                name = &renamed[nextRenamed++].name;
            }
            const ModificationLine read = readModificationAt(text, section.modifications[r]);
            if (read.record.form == ModificationForm::Truncated) {
                continue;
            }
            const SymbolLookup found =
                lookUpSymbol(read, name, section, state.ExternalSymbolTable, referenced);
            if (found.outcome == SymbolLookup::Outcome::Unresolved &&
                !use({static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(r),
                      found.unresolved, found.number})) {
                return;
            }
        }
    }
}

ModificationWarnings applyModifications(ControlSection& section, const SymbolTable& table,
                                        std::string_view text, AppliedRecords& applied,
                                        std::span<const RenamedUse> renamed) {
    ModificationWarnings warnings;
    if (section.modifications.empty()) {
        return warnings;
    }
    const std::vector<const SymbolEntry*> referenced = referencedSymbols(section, table);
    std::size_t i = 0;
    RecordWarnings slips;
    try {
        std::size_t nextRenamed = 0;
        for (; i < section.modifications.size(); ++i) {
            const SymbolName* name = nullptr;
            if (nextRenamed < renamed.size() && renamed[nextRenamed].record == i) {
                name = &renamed[nextRenamed++].name;
            }
            applyRecord(section, table, readModificationAt(text, section.modifications[i]), name,
                        referenced, applied, slips);
            // As many as a run shows, and one to tell that some were left out.
            for (RecordWarning& slip : slips) {
                if (warnings.size() <= maximumWarnings) {
                    warnings.push_back({static_cast<std::uint32_t>(i), std::move(slip)});
                }
            }
            slips.clear();
        }
    } catch (Failure& failure) {
        failure.pending.kind = PendingLocation::Kind::Modification;
        failure.pending.record = static_cast<std::uint32_t>(i);
        throw;
    }
    return warnings;
}

AppliedRecords linkSections(RunState& state, const LibraryLoad& libraries) {
    state.currentPass = 2;
    AppliedRecords applied(state);
    // The sections of one file follow each other: where its text ends is found once for them all.
    std::string_view text;
    std::optional<std::uint32_t> textOf;
    LineCounter lines(text);
    // The records pass 1 renamed, in list order: each section's follow each other.
    std::size_t renamedFrom = 0;
    for (std::size_t s = 0; s < state.SectionList.size(); ++s) {
        const auto& section = state.SectionList[s];
        const std::span<const RenamedUse> renamed = renamedIn(state, s, renamedFrom);
        if (textOf != section->file) {
            textOf = section->file;
            text = section->file < state.files.size() ? objectText(state.files[section->file].bytes)
                                                      : std::string_view();
            lines = LineCounter(text);
        }
        try {
            const ModificationWarnings warnings =
                applyModifications(*section, state.ExternalSymbolTable, text, applied, renamed);
            for (const ModificationWarning& warning : warnings) {
                keepModificationWarning(state, *section, lines,
                                        section->modifications[warning.record], warning.warning);
            }
            section->image.releasePastLength();
        } catch (Failure& failure) {
            const std::uint32_t line =
                LineCounter(text).lineAt(section->modifications[failure.pending.record]);
            failure.pending.kind = PendingLocation::Kind::None;
            if (failure.diagnostic.kind == DiagnosticKind::UnresolvedSymbol) {
                describeUnresolved(failure, state, libraries, *section, line);
            } else {
                placeOnModification(failure, state, *section, line);
            }
            throw;
        }
    }
    return applied;
}

} // namespace zendrel
