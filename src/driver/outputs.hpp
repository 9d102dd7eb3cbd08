// The files a run writes besides the report, when options ask for them: the absolute object
// program (--emit-object), the relocatable program (--emit-relocatable) and the run as JSON
// (--json). Each is made whole in memory once the link is through, so that a program that cannot
// be written fails before any file is touched; the loader then writes them beside the report.
#pragma once

#include <functional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "common/disk_interface.hpp"
#include "driver/options.hpp"
#include "objfile/run_state.hpp"

namespace zendrel {

struct LinkedProgram;
struct RunResult;

// One file to write: what the console line calls it, its name and its text, or what makes the
// text once the line is on the console (the JSON document, which holds the console's lines).
struct OutputText {
    const char* what = "";
    std::string file;
    std::string text;
    std::function<std::string()> make;
};

// Raises, as pass 1 and before anything is read, "Output file is one of the input files" for an
// output that is an input, "Two outputs are the same file" for two outputs (the report among
// them) of one name or one file, and "Program name is not 1 to 6 characters".
void refuseUnwritableOutputs(const Options& options, DiskInterface& disk, RunState& state);

// The texts of every output the options ask for besides the report, in the order written.
std::vector<OutputText> buildOutputs(const Options& options, const LinkedProgram& linked);

// The run as the JSON document the page reads (driver/result_json), made before its files take
// their places: `console` what the console has shown so far, followed by what is still to come
// (the relocation listing, `closing`, the lines shown after it, and "Done."), the report as it
// will read, and the report's name.
std::string runJson(RunResult& result, const Options& options, std::string_view console,
                    std::string_view closing);

// While it lives, and when `on`, everything written to `console` is also appended to `copy`; the
// console's state is kept as the stream writing through it leaves it.
class ConsoleCopy final : public std::streambuf {
  public:
    ConsoleCopy(std::ostream& console, std::string& copy, bool on);
    ~ConsoleCopy() override;
    ConsoleCopy(const ConsoleCopy&) = delete;
    ConsoleCopy& operator=(const ConsoleCopy&) = delete;
    ConsoleCopy(ConsoleCopy&&) = delete;
    ConsoleCopy& operator=(ConsoleCopy&&) = delete;

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

  private:
    std::ostream& console_;
    std::string& copy_;
    std::streambuf* target_ = nullptr; // the console's own buffer while copying, else none
};

} // namespace zendrel
