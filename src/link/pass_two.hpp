#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>

#include "link/memory_image.hpp"
#include "objfile/run_state.hpp"
#include "report/report_text.hpp"

namespace zendrel {

// Pass 2 up to the memory image: sets currentPass to 2, applies every section's modification
// records (all of them before any section is copied) and lays the sections into a fresh image.
// Raises std::runtime_error on failure.
std::unique_ptr<MemoryImage> linkSections(RunState& state);

// The whole report of a linked run: the load map `map`, the memory dump, the closing lines (the
// caller flushes the writer).
void writeReport(ReportWriter& writer, const LoadMap& map, const RunState& state,
                 const MemoryImage& image);
// The number of characters that writeReport writes.
std::size_t reportSize(const LoadMap& map, const RunState& state, const MemoryImage& image);

// Pass 2 up to the finished report, all in memory: linkSections, then the complete report text.
// The image is released before it returns, on every path.
std::string buildReport(RunState& state);

// The whole of pass 2: linkSections; then the report is announced on `console` and written to
// "outfile" in the current directory as it is produced.
void runPassTwo(RunState& state, std::ostream& console);

} // namespace zendrel
