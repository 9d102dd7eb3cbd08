// The start address as the user wrote it: a value of -a, or a line typed at the prompt, that is
// not wholly a hex number is read all the same (up to its first character that is no digit, or
// not at all), which is worth a warning.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/diagnostic.hpp"

namespace zendrel {

// Where an address text came from, as its warning says.
enum class AddressSource : std::uint8_t { Option, Prompt };

// The warning for an address option's value, or the line typed at the prompt, `text`, or none
// when it is wholly a hex number: blanks, a sign, "0x", digits, an "h" (as assemblers write hex)
// and blanks, each but the digits optional.
std::optional<Diagnostic> checkAddressText(std::string_view text,
                                           AddressSource source = AddressSource::Option);

} // namespace zendrel
