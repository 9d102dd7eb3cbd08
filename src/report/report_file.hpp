#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace zendrel {

// Announces the report on `console`, then replaces the file `fileName` (in the current directory)
// with `reportText`. The text goes to a new temporary file beside it, which is then renamed over
// the old one, so the report file is never left half-written and an earlier one survives every
// failure. Raises "Could not create output file" when the temporary file cannot be created or
// renamed, and "Could not write output file" when writing or closing it fails.
void writeReportFile(std::ostream& console, std::string_view reportText,
                     const std::string& fileName);

} // namespace zendrel
