// The report as a whole, built in memory or written to its file as it is produced.
#pragma once

#include <memory>
#include <string>

#include "common/disk_interface.hpp"
#include "link/memory_image.hpp"
#include "objfile/run_state.hpp"

namespace zendrel {

// The whole report of a linked run as one text: the load map, the memory dump of `image` and the
// closing lines, lines ending in CR LF.
std::string buildReport(const RunState& state, const MemoryImage& image);

// Replaces the file `fileName` through `disk` with the text buildReport gives, written out a
// block at a time as it is produced. The file is never left half-written and an earlier one
// survives every failure. Raises "Could not create output file" or "Could not write output file".
void writeReportFile(DiskInterface& disk, const std::string& fileName, const RunState& state,
                     const MemoryImage& image);

// Writes the text buildReport gives to `file`, a block of 64 KiB at a time as it is produced, for
// the file to be committed with the run's others (commitOutputFiles, report/output_file).
void writeReportText(ReplacementFile& file, const RunState& state, const MemoryImage& image);

} // namespace zendrel
