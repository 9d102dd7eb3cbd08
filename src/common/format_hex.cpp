#include "common/format_hex.hpp"

namespace zendrel {

void appendHex(std::string& text, std::uint32_t value, int minDigits) {
    static constexpr char digits[] = "0123456789ABCDEF";
    // A 32-bit value has at most eight digits; a minimum beyond that gives more zeros in front.
    if (minDigits > 8) {
        text.append(static_cast<std::size_t>(minDigits - 8), '0');
    }
    // The digits from the last, up to the value's first digit or the minimum, whichever is more.
    char buffer[8];
    int first = 8;
    do {
        buffer[--first] = digits[value & 0xFU];
        value >>= 4U;
    } while (first > 0 && (value != 0 || 8 - first < minDigits));
    text.append(buffer + first, static_cast<std::size_t>(8 - first));
}

std::string formatHex(std::uint32_t value, int minDigits) {
    std::string text;
    appendHex(text, value, minDigits);
    return text;
}

} // namespace zendrel
