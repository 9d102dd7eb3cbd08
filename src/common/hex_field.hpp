// The one rule by which every numeric field of an object record is read: hexadecimal digits from
// the field's first column, up to the first other character, the field's width or the end of the
// line. Used by every record parser and by nothing else.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zendrel {

namespace detail {

// The value of each byte as a hex digit, or -1.
inline constexpr std::array<std::int8_t, 256> hexDigits = [] {
    std::array<std::int8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        table[static_cast<std::size_t>(c)] =
            c >= '0' && c <= '9'   ? static_cast<std::int8_t>(c - '0')
            : c >= 'A' && c <= 'F' ? static_cast<std::int8_t>(c - 'A' + 10)
            : c >= 'a' && c <= 'f' ? static_cast<std::int8_t>(c - 'a' + 10)
                                   : std::int8_t{-1};
    }
    return table;
}();

} // namespace detail

// The value of one hex digit, or -1 for any other character.
inline int hexDigitValue(char c) {
    return detail::hexDigits[static_cast<unsigned char>(c)];
}

// Reads the hexadecimal field of `width` columns that begins at `column` (counted from 1, column 1
// holding the record letter). Digits are taken from the field's first column on; the first
// character that is no hex digit, the field's width and the end of the line each end the number.
// Nothing is skipped, so a field that begins with a blank reads 0. Never fails. When the digits
// stop at a character inside the field that is neither a hex digit nor a blank (a 'G' typed for a
// digit), its column goes to `nonHexColumn` unless that holds one already.
inline std::uint32_t readHexField(std::string_view line, std::size_t column, std::size_t width,
                                  std::uint32_t& nonHexColumn) {
    if (column == 0 || column > line.size()) {
        return 0;
    }
    // Every field of the format is at most eight digits wide, so the value never leaves 32 bits.
    const std::size_t begin = column - 1;
    const std::size_t end = std::min(begin + std::min<std::size_t>(width, 8), line.size());
    std::uint32_t value = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const int digit = hexDigitValue(line[i]);
        if (digit < 0) {
            if (line[i] != ' ' && nonHexColumn == 0) {
                nonHexColumn = static_cast<std::uint32_t>(i + 1);
            }
            break;
        }
        value = (value << 4U) | static_cast<std::uint32_t>(digit);
    }
    return value;
}

// The same, where no character that ends the digits matters.
inline std::uint32_t readHexField(std::string_view line, std::size_t column, std::size_t width) {
    std::uint32_t ignored = 0;
    return readHexField(line, column, width, ignored);
}

} // namespace zendrel
