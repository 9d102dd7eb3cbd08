// Every output a run makes beside the console's own lines, as one list over the linked program:
// the files (the report, the absolute object program of --emit-object, the relocatable program of
// --emit-relocatable, the run as JSON of --json) and the console's listings (--relocations,
// --why-loaded, --trace-symbol, --cref). Each entry says its option, where it goes and what its
// file is; the files are refused together, once, against every file the run reads and each
// other, and their texts are made whole in memory once the link is through, so that a program
// that cannot be written fails before any file is touched; the loader then writes them beside
// the report.
#pragma once

#include <functional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "common/disk_interface.hpp"
#include "driver/options.hpp"
#include "link/applied_records.hpp"
#include "objfile/library_loader.hpp"
#include "objfile/run_state.hpp"

namespace zendrel {

struct LinkedProgram;
struct RunResult;

// What an output is.
enum class OutputKind {
    Report,
    ObjectProgram,
    RelocatableProgram,
    Json,
    RelocationListing,
    WhyLoaded,
    SymbolTrace,
    CrossReference,
    RunTrace,     // --trace FILE
    DeviceOutput, // --output-device XX=FILE
};

// Where an output goes.
enum class OutputPlace {
    File,           // a file of its own
    StandardOutput, // a file that is standard output: the console's lines go to standard error
    Console,        // among the console's lines, after the report is in place
};

// One output of the run: what it is, the option that asks for it, what the console calls it,
// where it goes and, for a file, its name and what that name stands for (taken once, before
// anything is read). `refused` is set on each file found to be an input or another output's.
struct OutputEntry {
    OutputKind kind = OutputKind::Report;
    const char* option = "";
    const char* what = "";
    OutputPlace place = OutputPlace::Console;
    std::string file;
    FileIdentity identity;
    bool refused = false;
};

// The outputs the options ask for: the files in the order written (the report first, then the
// object and relocatable programs, the JSON document last), then the console's listings in the
// order shown (the relocation listing, why-loaded, the traces, the cross-reference table).
std::vector<OutputEntry> outputList(const Options& options, DiskInterface& disk);

// Whether any output is written to standard output (a device that discards aside).
bool writesStandardOutput(const std::vector<OutputEntry>& outputs);

// The entry of `kind`, or nullptr when the options ask for none.
OutputEntry* findOutput(std::vector<OutputEntry>& outputs, OutputKind kind);

// Raises, as pass 1, "Output file is one of the input files" for an output file that is one of
// the files `reads` names (which exist; a device that discards takes an output without replacing
// anything), and "Two outputs are the same file" for two outputs (the report among them) of one
// file now or one file to be made, under any spelling; every output found so is marked `refused`
// first, the first one found raised. With `raise` false nothing is raised, only marked.
void refuseOutputsAmong(std::vector<OutputEntry>& outputs, const std::vector<std::string>& reads,
                        DiskInterface& disk, RunState& state, bool raise = true);

// Raises, as pass 1, "Two outputs are the same file" when the run's trace or an output device
// goes to standard output ("-") while another output is written there alone.
void refuseRunOnStandardOutput(const std::vector<OutputEntry>& outputs, const Options& options,
                               RunState& state);

// Raises, as pass 1, "Program name is not 1 to 6 characters" for a --program-name no section
// can have.
void refuseProgramName(const Options& options, RunState& state);

// One file to write: what the console line calls it, its name and its text, or what makes the
// text once the line is on the console (the JSON document, which holds the console's lines).
struct OutputText {
    const char* what = "";
    std::string file;
    std::string text;
    std::function<std::string()> make;
};

// The texts of the programs the options ask for, in the order written (the report and the JSON
// document are made as they are written).
std::vector<OutputText> buildOutputs(const Options& options, const LinkedProgram& linked);

// The text the console shows after the relocation listing: the console entries of `outputs` but
// the listing itself (why-loaded, the traces, the cross-reference table), in their order.
std::string closingListings(const std::vector<OutputEntry>& outputs, const Options& options,
                            const RunState& state, const AppliedRecords& applied,
                            const LibraryLoad& libraries);

// The run as the JSON document the page reads (driver/result_json), made before its files take
// their places: `console` what the console has shown so far, followed by what is still to come
// (the relocation listing, `closing`, the lines shown after it, and "Done."), the report as it
// will read, and the report's name.
// After a run (--run), `console` is the console as shown, and `closing` the line still to come
// ("Done." or the run's Error line): nothing else is added.
std::string runJson(RunResult& result, const Options& options, std::string_view console,
                    std::string_view closing, bool afterRun = false);

// The document of a run that failed: its status, its diagnostics and the console as shown,
// ending with its Error line; no sections, symbols, image or report, whatever was linked.
std::string failedRunJson(RunResult& result, std::string_view console);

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
