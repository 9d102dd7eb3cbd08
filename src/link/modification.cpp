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
#include "objfile/object_locator.hpp"

namespace zendrel {

void patchField(std::uint8_t* bytes, std::size_t byteCount, std::uint32_t halfBytes, bool add,
                std::int32_t value) {
    const auto operand = static_cast<std::uint32_t>(value);
    const std::uint8_t extension = value < 0 ? 0xFF : 0x00;
    const auto savedTop = static_cast<std::uint8_t>(bytes[0] & 0xF0U);
    // Byte by byte from the last; subtraction adds the complement plus one.
    unsigned carry = add ? 0U : 1U;
    for (std::size_t k = 0; k < byteCount; ++k) {
        auto operandByte = k < 4 ? static_cast<std::uint8_t>(operand >> (8 * k)) : extension;
        if (!add) {
            operandByte = static_cast<std::uint8_t>(~operandByte);
        }
        std::uint8_t& target = bytes[byteCount - 1 - k];
        const unsigned sum = unsigned{target} + operandByte + carry;
        target = static_cast<std::uint8_t>(sum);
        carry = sum >> 8U;
    }
    if (halfBytes % 2 == 1) {
        bytes[0] = static_cast<std::uint8_t>(savedTop | (bytes[0] & 0x0FU));
    }
}

std::string_view fieldDigits(FieldDigits& buffer, const std::uint8_t* bytes, std::size_t byteCount,
                             std::uint32_t halfBytes) {
    char* end = buffer.data();
    for (std::size_t k = 0; k < byteCount; ++k) {
        end = writeHex(end, bytes[k], 2);
    }
    return {end - halfBytes, halfBytes};
}

namespace {} // namespace

void applyModifications(ControlSection& section, const SymbolTable& table, LineCounter& lines,
                        const AppliedSink& applied) {
    if (section.modifications.empty()) {
        return;
    }
    // The symbol of each reference entry, looked up once for all the records that use it (the
    // table does not change in pass 2); nullptr for a name the table lacks.
    std::vector<const SymbolEntry*> symbols;
    symbols.reserve(section.references.size());
    for (const SymbolEntry& reference : section.references) {
        symbols.push_back(table.findLast(reference.name));
    }
    std::size_t i = 0;
    try {
        for (; i < section.modifications.size(); ++i) {
            const ModificationLine read =
                readModificationAt(lines.text(), section.modifications[i]);
            const ModificationRecord& record = read.record;
            if (record.form == ModificationForm::Truncated) {
                fail(message::truncatedRecord, columnAtLineEnd,
                     "the modification record ends before its symbol (column 11 on)");
            }
            const SymbolName* name = nullptr;
            if (record.form == ModificationForm::Name ||
                record.form == ModificationForm::NumberOrName) {
                name = &read.name;
            }
            const SymbolEntry* reference = record.form == ModificationForm::Name
                                               ? nullptr
                                               : section.findReference(record.number);
            const SymbolEntry* symbol = nullptr;
            if (reference != nullptr) {
                symbol = symbols[static_cast<std::size_t>(reference - section.references.data())];
                if (symbol == nullptr) {
                    fail(message::unresolvedSymbol + std::string(reference->name.view()), 11,
                         "reference " + formatHex(record.number, 2) +
                             " names a symbol that no section name or define record gives");
                }
            } else if (name != nullptr) {
                symbol = table.findLast(*name);
                if (symbol == nullptr) {
                    fail(message::unresolvedSymbol + std::string(name->view()), 11,
                         "no section name or define record gives it");
                }
            } else {
                fail(message::undefinedReference + formatHex(record.number, 2), 11,
                     section.references.empty()
                         ? "the section has no refer record, so no reference number at all"
                         : "no entry of the section's refer records has this number");
            }
            const std::size_t byteCount = (record.halfBytes + 1U) / 2;
            if (byteCount > 0 && (record.address > section.bufferSize() ||
                                  byteCount > section.bufferSize() - record.address)) {
                const std::uint64_t last = std::uint64_t{record.address} + byteCount - 1;
                fail(message::modificationOutsideSection, 2,
                     "its " + std::to_string(byteCount) + "-byte field at " +
                         formatHex(record.address, 4) + "-" +
                         formatHex(
                             static_cast<std::uint32_t>(std::min<std::uint64_t>(last, 0xFFFFFFFFU)),
                             4) +
                         " is outside the section's buffer of " +
                         formatHex(static_cast<std::uint32_t>(section.bufferSize()), 4) +
                         " positions (0000-" +
                         formatHex(static_cast<std::uint32_t>(section.bufferSize() - 1), 4) + ")");
            }
            // The field is patched where it lies (the bytes past the section's length included),
            // and listed before and after when the run keeps a listing.
            const auto patch = [&](std::uint8_t* field) {
                if (!applied) {
                    if (byteCount > 0) {
                        patchField(field, byteCount, record.halfBytes, record.add, symbol->value);
                    }
                    return;
                }
                AppliedModification entry;
                entry.section = &section;
                entry.line = lines.lineAt(section.modifications[i]);
                entry.address = static_cast<std::uint32_t>(section.loadAddress) + record.address;
                entry.halfBytes = record.halfBytes;
                entry.add = record.add;
                entry.symbol = *symbol;
                entry.symbolIndex = static_cast<std::uint32_t>(symbol - table.entries().data());
                FieldDigits digits;
                entry.before = fieldDigits(digits, field, byteCount, record.halfBytes);
                if (byteCount > 0) {
                    patchField(field, byteCount, record.halfBytes, record.add, symbol->value);
                }
                entry.after = fieldDigits(digits, field, byteCount, record.halfBytes);
                applied(entry);
            };
            if (byteCount == 0) {
                patch(nullptr);
            } else {
                section.image.update(record.address, byteCount, patch);
            }
        }
    } catch (Failure& failure) {
        failure.pending.kind = PendingLocation::Kind::Modification;
        failure.pending.record = static_cast<std::uint32_t>(i);
        throw;
    }
}

void linkSections(RunState& state, const AppliedSink& applied) {
    state.currentPass = 2;
    // The sections of one file follow each other, and their records come in file order: one
    // count of its lines serves them all.
    std::optional<LineCounter> lines;
    std::uint32_t linesOf = 0;
    for (const auto& section : state.SectionList) {
        if (!lines || linesOf != section->file) {
            linesOf = section->file;
            lines.emplace(section->file < state.files.size()
                              ? objectText(state.files[section->file].bytes)
                              : std::string_view());
        }
        try {
            applyModifications(*section, state.ExternalSymbolTable, *lines, applied);
            section->image.releasePastLength();
        } catch (Failure& failure) {
            placeOnModification(failure, state, *section,
                                lines->lineAt(section->modifications[failure.pending.record]));
            failure.pending.kind = PendingLocation::Kind::None;
            throw;
        }
    }
}

} // namespace zendrel
