#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

#include "report/report_text.hpp"

namespace zendrel {

// Announces the report on `console`, then replaces the file `fileName` (in the current directory)
// with the text that `produce` puts through the writer it is given, written out as it comes;
// `expectedSize` is the text's length, for which room is taken on the disk before writing. The
// text goes to a new temporary file beside it, which is then renamed over the old one, so the
// report file is never left half-written and an earlier one survives every failure. Raises
// "Could not create output file" when the temporary file cannot be created or renamed, and
// "Could not write output file" when writing or closing it fails.
void writeReportFile(std::ostream& console, const std::string& fileName, std::size_t expectedSize,
                     const std::function<void(ReportWriter&)>& produce);

} // namespace zendrel
