/*
 * Does big-endian arithmetic on a field in place and renders its half-bytes as hex digits.
 */
#include "link/field.hpp"

#include "common/format_hex.hpp"

namespace zendrel {

void patchField(std::uint8_t* bytes, std::size_t byteCount, std::uint32_t halfBytes, bool add,
                std::int32_t value) {
    const auto operand = static_cast<std::uint32_t>(value);
    const std::uint8_t extension = value < 0 ? 0xFF : 0x00;
    // Reads bytes[0], so byteCount must be at least 1, which forEach checks.
    const auto savedTop = static_cast<std::uint8_t>(bytes[0] & 0xF0U);
    // Byte by byte from the last; subtraction adds the complement plus one.
    unsigned carry = add ? 0U : 1U;
    // 01 00 minus 1: 00+FE+1 gives FF, then 01+FF+0 gives 00 with its carry dropped.
    for (std::size_t k = 0; k < byteCount; ++k) {
        // Shifting the 32-bit operand by 32 or more would be undefined.
        auto operandByte = k < 4 ? static_cast<std::uint8_t>(operand >> (8 * k)) : extension;
        if (!add) {
            operandByte = static_cast<std::uint8_t>(~operandByte);
        }
        std::uint8_t& target = bytes[byteCount - 1 - k];
        const unsigned sum = unsigned{target} + operandByte + carry;
        target = static_cast<std::uint8_t>(sum);
        carry = sum >> 8U;
    }
    // Five half-bytes: 1F FF FF plus 1 sums to 20 00 00, restored to 10 00 00.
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
    // Five half-bytes write six digits; the view skips the first.
    return {end - halfBytes, halfBytes};
}

} // namespace zendrel
