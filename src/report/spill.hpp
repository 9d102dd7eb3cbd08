// How a report too large to hold whole goes out as it is produced: the parts that write many
// lines append them to one string and call a Spill after each line, which may hand the text on
// (to the report file) and empty the string.
#pragma once

#include <functional>
#include <string>

namespace zendrel {

using Spill = std::function<void(std::string& reportText)>;

} // namespace zendrel
