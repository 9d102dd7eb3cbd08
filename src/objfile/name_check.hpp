// The slips a name field may hold that no reader sees: a blank with more of the name after it, a
// tab, a control character. Each is part of the name, which is then another name than the one
// meant.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "objfile/records.hpp"

namespace zendrel {

// The warning for the first such character of `name`, whose field begins in `column`; none for a
// name of printable characters whose blanks, if any, all come last.
std::optional<RecordWarning> checkName(std::string_view name, std::uint32_t column);

} // namespace zendrel
