#include "link/modification.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "common/format_hex.hpp"
#include "common/messages.hpp"

namespace zendrel {

namespace {

// Adds (or subtracts) `value`, sign-extended to the field's width, to the big-endian field of
// `halfBytes` half-bytes in the `byteCount` bytes from `bytes` on, as numbers of the field's own
// width: any carry or borrow out of the field is dropped, and for an odd count the half-byte
// above the field, in the first byte, is left as it was.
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

} // namespace

void applyModifications(ControlSection& section, const SymbolTable& table) {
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
    for (const ModificationRecord& record : section.modifications) {
        if (record.truncated) {
            fail(message::truncatedRecord);
        }
        const SymbolEntry* reference = section.findReference(record.number);
        if (reference == nullptr) {
            fail(message::undefinedReference + formatHex(record.number, 2));
        }
        const SymbolEntry* symbol =
            symbols[static_cast<std::size_t>(reference - section.references.data())];
        if (symbol == nullptr) {
            fail(message::unresolvedSymbol + std::string(reference->name.view()));
        }
        const std::size_t byteCount = (record.halfBytes + 1U) / 2;
        if (byteCount == 0) {
            continue;
        }
        if (record.address > section.bufferSize() ||
            byteCount > section.bufferSize() - record.address) {
            fail(message::modificationOutsideSection);
        }
        section.image.update(record.address, byteCount, [&](std::uint8_t* field) {
            patchField(field, byteCount, record.halfBytes, record.add, symbol->value);
        });
    }
}

void linkSections(RunState& state) {
    state.currentPass = 2;
    for (const auto& section : state.SectionList) {
        applyModifications(*section, state.ExternalSymbolTable);
        section->image.releasePastLength();
    }
}

} // namespace zendrel
