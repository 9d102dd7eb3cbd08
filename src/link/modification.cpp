#include "link/modification.hpp"

#include <stdexcept>
#include <string>
#include <vector>

#include "objfile/messages.hpp"
#include "report/report_text.hpp"

namespace zendrel {

namespace {

[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Adds (or subtracts) `value`, sign-extended to the field's width, to the big-endian field of
// `halfBytes` half-bytes that ends at the last of `bytes`. Any carry or borrow out of the field is
// dropped; for an odd count the half-byte above the field, in the first byte, is left as it was.
void patchField(std::uint8_t* bytes, std::size_t byteCount, std::uint32_t halfBytes, bool add,
                std::int32_t value) {
    if (byteCount <= 4) {
        // Fields of up to 8 half-bytes, in 32-bit arithmetic: the bits above the field (the
        // half-byte above an odd count) are taken back from the field as it was.
        std::uint32_t field = 0;
        for (std::size_t k = 0; k < byteCount; ++k) {
            field = (field << 8U) | bytes[k];
        }
        const auto operand = static_cast<std::uint32_t>(value);
        const std::uint32_t sum = add ? field + operand : field - operand;
        const std::uint32_t mask = halfBytes >= 8 ? 0xFFFFFFFFU : (1U << (4 * halfBytes)) - 1;
        const std::uint32_t result = (sum & mask) | (field & ~mask);
        for (std::size_t k = byteCount; k > 0; --k) {
            bytes[k - 1] = static_cast<std::uint8_t>(result >> (8 * (byteCount - k)));
        }
        return;
    }
    const auto operand = static_cast<std::uint32_t>(value);
    const std::uint8_t extension = value < 0 ? 0xFF : 0x00;
    const std::uint8_t savedTop = bytes[0] & 0xF0U;
    unsigned carry = add ? 0U : 1U; // subtraction adds the complement plus one
    for (std::size_t k = 0; k < byteCount; ++k) {
        std::uint8_t operandByte =
            k < 4 ? static_cast<std::uint8_t>(operand >> (8 * k)) : extension;
        if (!add) {
            operandByte = static_cast<std::uint8_t>(~operandByte);
        }
        std::uint8_t& target = bytes[byteCount - 1 - k];
        const unsigned sum = static_cast<unsigned>(target) + operandByte + carry;
        target = static_cast<std::uint8_t>(sum);
        carry = sum >> 8U;
    }
    if (halfBytes % 2 == 1) {
        bytes[0] = static_cast<std::uint8_t>(savedTop | (bytes[0] & 0x0FU));
    }
}

} // namespace

void applyModifications(ControlSection& section, const SymbolTable& table) {
    std::vector<const SymbolEntry*> resolved;
    applyModifications(section, table, resolved);
}

void applyModifications(ControlSection& section, const SymbolTable& table,
                        std::vector<const SymbolEntry*>& resolved) {
    // The symbol each reference entry resolves to (or none). The table does not change in pass 2,
    // so a record's lookup gives what this one gave; and the lookups, independent of each other,
    // run side by side instead of one per record, each waiting for memory.
    if (!section.modifications.empty()) {
        table.findLastOfEach(section.references, resolved);
    }
    for (const ModificationRecord& record : section.modifications) {
        if (record.truncated) {
            fail(message::truncatedRecord);
        }
        const std::uint32_t address = record.address;
        const std::uint32_t halfBytes = record.halfBytes;
        const bool add = record.add;
        const std::uint32_t number = record.number;

        const SymbolEntry* reference = section.findReference(number);
        if (reference == nullptr) {
            fail(message::undefinedReference + formatHex(number, 2));
        }
        const SymbolEntry* symbol =
            resolved[static_cast<std::size_t>(reference - section.references.data())];
        if (symbol == nullptr) {
            fail(message::unresolvedSymbol + reference->name);
        }
        const std::size_t byteCount = (halfBytes + 1) / 2;
        if (byteCount == 0) {
            continue;
        }
        if (address > section.bufferSize() || byteCount > section.bufferSize() - address) {
            fail(message::modificationOutsideSection);
        }
        patchField(section.image.writable(address, byteCount), byteCount, halfBytes, add,
                   symbol->value);
    }
}

} // namespace zendrel
