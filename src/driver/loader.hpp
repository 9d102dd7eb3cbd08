// One whole run of the loader, from the banner to the last console line, and what it produced as
// data. The zendrel command and the browser page both run the loader through runLoader: the
// command prints the console lines and diagnostics as they come; the page also shows the
// sections, symbols and relocations the run returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/diagnostic.hpp"
#include "common/disk_interface.hpp"

namespace zendrel {

// A section as it was loaded: its name, the name of its file, where it landed, and the runs of its
// bytes that no text record stored, each [from, to) in absolute addresses.
struct LoadedSection {
    std::string name;
    std::string file;
    std::int32_t address = 0;
    std::int32_t length = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> reserved;
};

// A symbol row of the load map: the entry's name and value, under the section at `section` in
// the list of loaded sections.
struct LoadedSymbol {
    std::string name;
    std::size_t section = 0;
    std::int32_t address = 0;
};

// A modification record as it was applied: its place, the field it changed and how, and its line
// of the relocation listing.
struct Relocation {
    std::size_t section = 0;
    std::string file;
    std::uint32_t line = 0;
    std::uint32_t address = 0; // the field's first byte, absolute
    std::uint8_t halfBytes = 0;
    char sign = '+';
    std::string symbol;
    std::int32_t value = 0;
    std::string before; // the field's half-bytes as hex digits, before the record and after it
    std::string after;
    std::string text;
};

struct RunResult {
    int status = 0; // the exit status
    // Every diagnostic written to the error stream, in order: the warnings, then the failure's.
    std::vector<Diagnostic> diagnostics;
    // What was linked, when the run was asked to keep it and the report was written.
    std::int32_t startAddress = 0;
    std::int32_t executionAddress = 0;
    std::vector<LoadedSection> sections;
    std::vector<LoadedSymbol> symbols;
    std::vector<Relocation> relocations; // every record applied, in the order applied
    std::string reportFile;              // the name the report was written under; empty if none
    std::optional<std::string> report;   // the report's bytes exactly
};

// Whether a run keeps what it linked in its result (the page) or only writes it (the command).
enum class RunDetails : std::uint8_t { Drop, Keep };

// `arguments` are the command-line arguments after the program's name; `console` receives every
// console line as it is made, `keyboard` supplies the start address when no address option gave
// one, and every file is read and written through `disk`. The diagnostics (every failure's, and
// the warnings) are written to `errors` as they are reported and returned in the result too.
// The status is 0 after success or the usage line, 1 after a reported failure or when `console`
// could not take every line (the run goes on all the same, so the report is written).
RunResult runLoader(const std::vector<std::string>& arguments, std::istream& keyboard,
                    std::ostream& console, DiskInterface& disk, std::ostream& errors,
                    RunDetails details = RunDetails::Drop);

} // namespace zendrel
