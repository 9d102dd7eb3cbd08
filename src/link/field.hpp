// A field of a section's bytes as a modification record changes it: the number it holds is
// patched in place, and shown as the hex digits of its half-bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zendrel {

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

// The bytes of a field of `halfBytes` half-bytes.
constexpr std::size_t fieldBytes(std::uint32_t halfBytes) {
    return (std::size_t{halfBytes} + 1) / 2;
}

} // namespace zendrel
