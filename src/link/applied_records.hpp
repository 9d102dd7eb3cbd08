// The modification records pass 2 applied, in the order applied: what the relocation listing and
// the page show of the link.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "link/field.hpp"
#include "objfile/records.hpp"
#include "objfile/run_state.hpp"
#include "objfile/source_file.hpp"

namespace zendrel {

// One record as it was applied. The views hold while the visit that gives it lasts.
struct AppliedModification {
    std::size_t sectionIndex = 0;  // the section's place in the section list
    const ControlSection& section; // the section it patched
    std::uint32_t line = 0;        // the record's line in the section's file
    std::uint32_t address = 0;     // the field's absolute address: load address + record address
    std::uint32_t halfBytes = 0;
    bool add = false;
    const SymbolEntry& symbol;
    std::string_view before; // the field's half-bytes as hex digits, before the record and after
    std::string_view after;
    // Left unresolved on purpose (NOCALL): `symbol` is the table's entry of the name, past its
    // defined ones, with the value 0, and the field is as the text gave it.
    bool unresolved = false;
};

// Hands `visit` each modification record of the sections of `state`, in the order pass 2 applies
// them: visit(s, section, read, line) with the section's place in the list, the record as read
// where its section keeps it, and its line in the section's file.
template <class Visit> void visitModificationRecords(const RunState& state, Visit visit) {
    // The sections of one file follow each other: one count of its lines serves them all.
    std::optional<LineCounter> lines;
    std::uint32_t linesOf = 0;
    for (std::size_t s = 0; s < state.SectionList.size(); ++s) {
        const ControlSection& section = *state.SectionList[s];
        if (section.file >= state.files.size()) {
            continue;
        }
        if (!lines || linesOf != section.file) {
            linesOf = section.file;
            lines.emplace(objectText(state.files[section.file].bytes));
        }
        for (const std::uint32_t offset : section.modifications) {
            visit(s, section, readModificationAt(lines->text(), offset), lines->lineAt(offset));
        }
    }
}

// Each record applied kept as its symbol's place in the table and the field's bytes before it,
// about seven bytes a record; the rest comes again from the record itself, read where its
// section keeps it in the text the run keeps, and from the table. Reading them back allocates
// nothing, so that a listing written once the report is in place cannot fail.
class AppliedRecords {
  public:
    AppliedRecords() = default;
    // Room for the records of every section of `state`.
    explicit AppliedRecords(const RunState& state);

    // A record applied to a field of `byteCount` bytes, `before` them as they were, with the
    // symbol at `symbolIndex` among all the table's entries (one left unresolved on purpose
    // too).
    void add(std::uint32_t symbolIndex, const std::uint8_t* before, std::size_t byteCount);
    [[nodiscard]] std::size_t size() const { return symbols_.size(); }

    // Hands `visit` each record, as an AppliedModification, in the order applied; `state` is the
    // run whose pass 2 applied them.
    template <class Visit> void forEach(const RunState& state, Visit visit) const;

  private:
    std::vector<std::uint32_t> symbols_; // each record's symbol, by its place in allEntries()
    std::vector<std::uint8_t> before_;   // each record's field before it, its bytes in a row
};

template <class Visit> void AppliedRecords::forEach(const RunState& state, Visit visit) const {
    const SymbolTable& table = state.ExternalSymbolTable;
    const std::span<const SymbolEntry> entries = table.allEntries();
    std::size_t next = 0;
    std::size_t byte = 0;
    visitModificationRecords(state, [&](std::size_t s, const ControlSection& section,
                                        const ModificationLine& read, std::uint32_t line) {
        if (next >= symbols_.size()) {
            return;
        }
        const ModificationRecord& record = read.record;
        const bool unresolvedHere = table.unresolvedAt(symbols_[next]);
        const SymbolEntry& symbol = entries[symbols_[next]];
        ++next;
        const std::size_t byteCount = fieldBytes(record.halfBytes);
        std::uint8_t field[128] = {};
        std::copy_n(before_.data() + std::min(byte, before_.size()),
                    std::min(byteCount, before_.size() - std::min(byte, before_.size())), field);
        byte += byteCount;
        FieldDigits before;
        FieldDigits after;
        const std::string_view beforeDigits =
            fieldDigits(before, field, byteCount, record.halfBytes);
        if (byteCount > 0 && !unresolvedHere) {
            patchField(field, byteCount, record.halfBytes, record.add, symbol.value);
        }
        visit(AppliedModification{
            s, section, line, static_cast<std::uint32_t>(section.loadAddress) + record.address,
            record.halfBytes, record.add, symbol, beforeDigits,
            fieldDigits(after, field, byteCount, record.halfBytes), unresolvedHere});
    });
}

} // namespace zendrel
