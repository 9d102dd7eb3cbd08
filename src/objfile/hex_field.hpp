#pragma once

#include <cstdint>
#include <string_view>

namespace zendrel {

// Reads the hexadecimal field of `width` columns that begins at `column` (counted from 1, column 1
// holding the record letter). Digits are taken from the field's first column on; the first
// character that is no hex digit, the field's width and the end of the line each end the number.
// Nothing is skipped, so a field that begins with a blank reads 0. Never fails.
std::uint32_t readHexField(std::string_view line, std::size_t column, std::size_t width);

// The value of one hex digit, or -1 for any other character.
int hexDigitValue(char c);

} // namespace zendrel
