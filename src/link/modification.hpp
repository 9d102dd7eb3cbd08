// Pass 2's relocation and linking: each modification record adds or subtracts the value of the
// symbol it names, by reference number or by name, to a field of its section's bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "objfile/control_section.hpp"
#include "objfile/run_state.hpp"
#include "objfile/source_file.hpp"
#include "objfile/symbol_table.hpp"

namespace zendrel {

// One modification record as it was applied, for the relocation listing.
struct AppliedModification {
    const ControlSection* section = nullptr;
    std::uint32_t line = 0;    // the record's line in the section's file
    std::uint32_t address = 0; // the field's absolute address: load address + record address
    std::uint8_t halfBytes = 0;
    bool add = false;
    SymbolEntry symbol;
    std::uint32_t symbolIndex = 0; // the symbol's place in the table's entries
    std::string before; // the field's half-bytes as hex digits, before the record and after it
    std::string after;
};

// Takes each modification record as it is applied, for a listing (or nothing, when empty).
using AppliedSink = std::function<void(const AppliedModification&)>;

// Applies the section's modification records, in file order, to its image; `lines` counts the
// lines of the text of the section's file, where the records are read. Raises a Failure for the
// first record that cannot be applied, the records before it applied, with that record's place
// among the section's records as its pending record. Hands `applied` each record applied.
void applyModifications(ControlSection& section, const SymbolTable& table, LineCounter& lines,
                        const AppliedSink& applied = {});

// Adds (or subtracts) `value`, sign-extended to the field's width, to the big-endian field of
// `halfBytes` half-bytes in the `byteCount` bytes from `bytes` on, as numbers of the field's own
// width: any carry or borrow out of the field is dropped, and for an odd count the half-byte
// above the field, in the first byte, is left as it was.
void patchField(std::uint8_t* bytes, std::size_t byteCount, std::uint32_t halfBytes, bool add,
                std::int32_t value);

// Room for the hex digits of the widest field, 255 half-bytes in 128 bytes.
using FieldDigits = std::array<char, 256>;

// The field's half-bytes as hex digits, written into `buffer`: the `byteCount` bytes from `bytes`
// on, without the upper half of the first byte when the count is odd. Allocates nothing.
std::string_view fieldDigits(FieldDigits& buffer, const std::uint8_t* bytes, std::size_t byteCount,
                             std::uint32_t halfBytes);

// Pass 2's first stage: sets currentPass to 2 and applies every section's records, section by
// section in list order, so that every section is patched before any is copied. A section's
// bytes past its length are forgotten once its records are applied. A failure is placed on its
// record's line, with a note at its section's header.
void linkSections(RunState& state, const AppliedSink& applied = {});

} // namespace zendrel
