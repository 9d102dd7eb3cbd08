#pragma once

#include <ostream>
#include <string>

#include "objfile/run_state.hpp"

namespace zendrel {

// Pass 2 up to the finished report, all in memory: sets currentPass to 2, applies every section's
// modification records (all of them before any section is copied), lays the sections into the
// memory image and returns the complete report text. The image is released before it returns, on
// every path. Raises std::runtime_error on failure.
std::string buildReport(RunState& state);

// The whole of pass 2: buildReport, then the report is announced on `console` and written to
// "outfile" in the current directory.
void runPassTwo(RunState& state, std::ostream& console);

} // namespace zendrel
