// One whole run of the loader, from the banner to the last console line.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "common/disk_interface.hpp"

namespace zendrel {

// `arguments` are the command-line arguments after the program's name; `console` receives every
// console line, `keyboard` supplies the start address when no address option gave one, and every
// file is read and written through `disk`. Returns the exit status: 0 after success or the usage
// line, 1 after a reported failure or when `console` could not take every line (the run goes on
// all the same, so the report is written).
// Diagnostics (every failure's, and the warnings) go to `errors`; without it they are dropped.
int runLoader(const std::vector<std::string>& arguments, std::istream& keyboard,
              std::ostream& console, DiskInterface& disk, std::ostream& errors);
int runLoader(const std::vector<std::string>& arguments, std::istream& keyboard,
              std::ostream& console, DiskInterface& disk);

} // namespace zendrel
