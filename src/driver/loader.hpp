// One whole run of the loader, from the banner to the last console line, and what it produced as
// data. The zendrel command and the browser page both run the loader through runLoader: the
// command prints the console lines and diagnostics as they come; the page also shows the
// sections, symbols, image and records applied that the run returns.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/diagnostic.hpp"
#include "common/diagnostic_engine.hpp"
#include "common/disk_interface.hpp"
#include "driver/program_run.hpp"
#include "link/applied_records.hpp"
#include "link/memory_image.hpp"
#include "objfile/run_state.hpp"

namespace zendrel {

// What a run that linked made: pass 1's sections, symbol table and files, pass 2's memory image
// and the records it applied. A run links once every pass is through, whether or not its report
// could then be written.
struct LinkedProgram {
    std::unique_ptr<RunState> program;
    std::unique_ptr<MemoryImage> image;
    AppliedRecords applied;
};

struct RunResult {
    int status = 0; // the exit status
    // Every diagnostic written to the error stream, in order: the warnings, then the failure's.
    std::vector<Diagnostic> diagnostics;
    std::optional<LinkedProgram> linked; // none when a pass failed
    std::string reportFile;              // the name the report was written under; empty if none
    // The warnings the run found and showed (those past the first 100 counted too); 0 with -w.
    std::uint64_t warningCount = 0;
    // With --run, once the program ran: how the run ended and what it wrote.
    std::optional<ProgramRun> run;
};

// `arguments` are the command-line arguments after the program's name; `terminal` receives every
// console line as it is made (`errors` takes them instead when an output goes to standard output,
// which then holds that output alone), `keyboard` supplies the start address when no address
// option gave one, and every file is read and written through `disk`. The diagnostics (every
// failure's, and the warnings) are written to `errors` as they are reported and returned in the
// result too. The status is 0 after success or the usage line, 1 after a reported failure or when
// the console could not take every line (the run goes on all the same, so the report is written).
// `environment` says whether the diagnostics are coloured when --color does not say
// (--color=auto): what the command's standard error is and the environment say
// (diagnosticsInColor); by default no terminal at all. `libraryPath` is the text of
// ZENDREL_LIBRARY_PATH, the folders a library is looked for in after those of -L
// (driver/search_path); by default none.
RunResult runLoader(const std::vector<std::string>& arguments, std::istream& keyboard,
                    std::ostream& terminal, DiskInterface& disk, std::ostream& errors,
                    const TerminalEnvironment& environment = {}, std::string_view libraryPath = {});

} // namespace zendrel
