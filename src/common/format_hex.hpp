// The one rule for every number in the report: upper-case hexadecimal of the value taken as
// unsigned 32-bit, zeros in front up to a minimum number of digits, wider values in full.
#pragma once

#include <cstdint>
#include <string>

namespace zendrel {

// The most characters a number takes with a minimum of at most 8 digits.
inline constexpr int maxHexDigits = 8;

// Writes `value` in upper-case hexadecimal from `out` on, zeros in front up to `minDigits` (at
// most maxHexDigits); returns the end of what it wrote.
char* writeHex(char* out, std::uint32_t value, int minDigits);

// Appends the same to `text`; any minimum is allowed.
void appendHex(std::string& text, std::uint32_t value, int minDigits);

// The same as a string of its own.
std::string formatHex(std::uint32_t value, int minDigits);

} // namespace zendrel
