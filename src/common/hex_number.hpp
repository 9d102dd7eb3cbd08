// The start-address conversion shared by the address option and the console prompt.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string_view>

namespace zendrel {

// The one conversion for a start address, typed at the console or given with the address option:
// leading white space skipped, an optional sign, an optional "0x"/"0X", then hexadecimal digits up
// to the first other character. A minus sign negates the number modulo 2^32; a number that needs
// more than 32 bits is taken as FFFFFFFF. Empty when no digit can be read.
std::optional<std::int32_t> parseHexNumber(std::string_view text);

// The same conversion reading from `in`: consumes the white space and the number, and leaves the
// first character after the number unread.
std::optional<std::int32_t> readHexNumber(std::istream& in);

} // namespace zendrel
