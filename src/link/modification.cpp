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
#include "objfile/object_locator.hpp"
#include "objfile/source_file.hpp"

namespace zendrel {

namespace {

// The symbol of each reference entry of `section`, looked up once for all the records that use
// it (the table does not change in pass 2); nullptr for a name the table lacks.
std::vector<const SymbolEntry*> referencedSymbols(const ControlSection& section,
                                                  const SymbolTable& table) {
    std::vector<const SymbolEntry*> symbols;
    symbols.reserve(section.references.size());
    for (const SymbolEntry& reference : section.references) {
        symbols.push_back(table.findLast(reference.name));
    }
    return symbols;
}

// The name a modification record's `name` stands for once the CHANGE commands are applied.
SymbolName renamedName(SymbolName name, const NameCommands& commands) {
    for (const auto& [from, to] : commands.renamed) {
        if (name == from) {
            name = to;
        }
    }
    return name;
}

bool leftUnresolved(const SymbolName& name, const NameCommands& commands) {
    return std::find(commands.leftUnresolved.begin(), commands.leftUnresolved.end(), name) !=
           commands.leftUnresolved.end();
}

// The symbol a record adds: the one its reference number stands for, or, for a record of a name
// (or of a number the section has no entry for, whose columns spell a name), the one of that
// name; nullptr for a name left unresolved on purpose that nothing defines. Raises "Unresolved
// External Symbol" or "Undefined Reference Number" when there is none.
const SymbolEntry* symbolOf(const ModificationLine& read, const ControlSection& section,
                            const SymbolTable& table,
                            const std::vector<const SymbolEntry*>& referenced,
                            const NameCommands& commands) {
    const ModificationRecord& record = read.record;
    const SymbolEntry* reference =
        record.form == ModificationForm::Name ? nullptr : section.findReference(record.number);
    if (reference != nullptr) {
        const SymbolEntry* symbol =
            referenced[static_cast<std::size_t>(reference - section.references.data())];
        if (symbol == nullptr && leftUnresolved(reference->name, commands)) {
            return nullptr;
        }
        if (symbol == nullptr) {
            fail(message::unresolvedSymbol + std::string(reference->name.view()), 11,
                 "reference " + formatHex(record.number, 2) +
                     " names a symbol that no section name or define record gives");
        }
        return symbol;
    }
    if (record.form == ModificationForm::Name || record.form == ModificationForm::NumberOrName) {
        const SymbolName name = renamedName(read.name, commands);
        const SymbolEntry* symbol = table.findLast(name);
        if (symbol == nullptr && leftUnresolved(name, commands)) {
            return nullptr;
        }
        if (symbol == nullptr) {
            fail(message::unresolvedSymbol + std::string(name.view()), 11,
                 "no section name or define record gives it");
        }
        return symbol;
    }
    fail(message::undefinedReference + formatHex(record.number, 2), 11,
         section.references.empty()
             ? "the section has no refer record, so no reference number at all"
             : "no entry of the section's refer records has this number");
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
void applyRecord(ControlSection& section, const SymbolTable& table, const ModificationLine& read,
                 const std::vector<const SymbolEntry*>& referenced, AppliedRecords& applied,
                 const NameCommands& commands) {
    const ModificationRecord& record = read.record;
    if (record.form == ModificationForm::Truncated) {
        fail(message::truncatedRecord, columnAtLineEnd,
             "the modification record ends before its symbol (column 11 on)");
    }
    const SymbolEntry* found = symbolOf(read, section, table, referenced, commands);
    const std::size_t byteCount = fieldBytes(record.halfBytes);
    requireFieldInside(section, record.address, byteCount);
    if (found == nullptr) {
        // Left as the text gave it: kept with its bytes, before and after alike.
        if (byteCount == 0) {
            applied.add(AppliedRecords::unresolved, nullptr, 0);
            return;
        }
        section.image.update(record.address, byteCount, [&](std::uint8_t* field) {
            applied.add(AppliedRecords::unresolved, field, byteCount);
        });
        return;
    }
    const SymbolEntry& symbol = *found;
    const auto symbolIndex = static_cast<std::uint32_t>(&symbol - table.entries().data());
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

void applyModifications(ControlSection& section, const SymbolTable& table, std::string_view text,
                        AppliedRecords& applied, const NameCommands& commands) {
    if (section.modifications.empty()) {
        return;
    }
    const std::vector<const SymbolEntry*> referenced = referencedSymbols(section, table);
    std::size_t i = 0;
    try {
        for (; i < section.modifications.size(); ++i) {
            applyRecord(section, table, readModificationAt(text, section.modifications[i]),
                        referenced, applied, commands);
        }
    } catch (Failure& failure) {
        failure.pending.kind = PendingLocation::Kind::Modification;
        failure.pending.record = static_cast<std::uint32_t>(i);
        throw;
    }
}

AppliedRecords linkSections(RunState& state) {
    state.currentPass = 2;
    AppliedRecords applied(state);
    // The sections of one file follow each other: where its text ends is found once for them all.
    std::string_view text;
    std::optional<std::uint32_t> textOf;
    for (const auto& section : state.SectionList) {
        if (textOf != section->file) {
            textOf = section->file;
            text = section->file < state.files.size() ? objectText(state.files[section->file].bytes)
                                                      : std::string_view();
        }
        try {
            applyModifications(*section, state.ExternalSymbolTable, text, applied,
                               state.nameCommands);
            section->image.releasePastLength();
        } catch (Failure& failure) {
            placeOnModification(
                failure, state, *section,
                LineCounter(text).lineAt(section->modifications[failure.pending.record]));
            failure.pending.kind = PendingLocation::Kind::None;
            throw;
        }
    }
    return applied;
}

} // namespace zendrel
