/*
 * Turns a 32-bit value into upper-case hex: writeHex fills a caller's buffer, and both string
 * forms end there, formatHex by way of appendHex.
 */
#include "common/format_hex.hpp"

#include <algorithm>

namespace zendrel {

char* writeHex(char* out, std::uint32_t value, int minDigits) {
    static constexpr char digits[] = "0123456789ABCDEF";
    int count = 1;
    // The count is tested first, so the shift never passes 28 bits; 0x12345 stops at 5.
    while (count < maxHexDigits && (value >> (4 * count)) != 0) {
        ++count;
    }
    count = std::max(count, std::min(minDigits, maxHexDigits));
    for (int i = count - 1; i >= 0; --i, value >>= 4U) {
        out[i] = digits[value & 0xFU];
    }
    return out + count;
}

void appendHex(std::string& text, std::uint32_t value, int minDigits) {
    // writeHex pads to 8 at most, so the surplus goes in first: 5 with minimum 10 gets two zeros,
    // then 00000005.
    if (minDigits > maxHexDigits) {
        text.append(static_cast<std::size_t>(minDigits - maxHexDigits), '0');
    }
    char buffer[maxHexDigits];
    text.append(buffer, writeHex(buffer, value, minDigits));
}

std::string formatHex(std::uint32_t value, int minDigits) {
    std::string text;
    appendHex(text, value, minDigits);
    return text;
}

} // namespace zendrel
