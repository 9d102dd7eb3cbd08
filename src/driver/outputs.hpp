// The files a run writes besides the report, when options ask for them: the absolute object
// program (--emit-object), the relocatable program (--emit-relocatable) and the run as JSON
// (--json). Each is made whole in memory once the link is through, so that a program that cannot
// be written fails before any file is touched; the loader then writes them beside the report.
#pragma once

#include <string>
#include <vector>

#include "common/disk_interface.hpp"
#include "driver/options.hpp"
#include "objfile/run_state.hpp"

namespace zendrel {

struct LinkedProgram;

// One file to write: what the console line calls it, its name and its text.
struct OutputText {
    const char* what = "";
    std::string file;
    std::string text;
};

// Raises, as pass 1 and before anything is read, "Output file is one of the input files" for an
// output that is an input, "Two outputs are the same file" for two outputs (the report among
// them) of one name or one file, and "Program name is not 1 to 6 characters".
void refuseUnwritableOutputs(const Options& options, DiskInterface& disk, RunState& state);

// The texts of every output the options ask for besides the report, in the order written.
std::vector<OutputText> buildOutputs(const Options& options, const LinkedProgram& linked);

} // namespace zendrel
