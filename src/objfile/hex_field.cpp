#include "objfile/hex_field.hpp"

namespace zendrel {

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

std::uint32_t readHexField(std::string_view line, std::size_t column, std::size_t width) {
    std::uint32_t value = 0;
    if (column == 0 || column > line.size()) {
        return 0;
    }
    const std::size_t begin = column - 1;
    const std::size_t end = begin + width < line.size() ? begin + width : line.size();
    // Every field of the format is at most eight digits wide, so the value never leaves 32 bits.
    for (std::size_t i = begin; i < end && i < begin + 8; ++i) {
        const int digit = hexDigitValue(line[i]);
        if (digit < 0) {
            break;
        }
        value = (value << 4U) | static_cast<std::uint32_t>(digit);
    }
    return value;
}

} // namespace zendrel
