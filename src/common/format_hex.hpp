// The one rule for every number in the report: upper-case hexadecimal of the value taken as
// unsigned 32-bit, zeros in front up to a minimum number of digits, wider values in full.
#pragma once

#include <cstdint>
#include <string>

namespace zendrel {

// Appends `value` in upper-case hexadecimal to `text`, zeros in front up to `minDigits`.
void appendHex(std::string& text, std::uint32_t value, int minDigits);

// The same as a string of its own.
std::string formatHex(std::uint32_t value, int minDigits);

} // namespace zendrel
