#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace zendrel {

// One whole run of the loader: `arguments` are the command-line arguments after the program's
// name, `console` receives every console line and `keyboard` supplies the start address when no
// address option gave one. Returns the exit status: 0 after success or the usage line, 1 after a
// reported failure.
int runLoader(const std::vector<std::string>& arguments, std::istream& keyboard,
              std::ostream& console);

} // namespace zendrel
