// The command line: `zendrel [options] inputfile [inputfile [...]]`, the options being -a/-A,
// -o/--output, --relocations, -w/--no-warnings, --fatal-warnings, -h/--help, --version, the
// libraries (-l, -c, --why-loaded, --trace-symbol), the other outputs (--cref, --emit-object,
// --emit-relocatable, --json, --program-name, --crlf) and `--`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zendrel {

struct Options {
    // The input file names in command-line order; a name given twice is held twice.
    std::vector<std::string> inputFiles;
    // The last address option value that held a number, or 0.
    std::int32_t startAddress = 0;
    // Every address option value as given, in order.
    std::vector<std::string> addressTexts;
    // The report's file: the last -o/--output value.
    std::string outputFile = "outfile";
    // The library files (-l/--library), in command-line order: searched in that order.
    std::vector<std::string> libraries;
    // The loader-command files (-c/--commands), in command-line order.
    std::vector<std::string> commandFiles;
    // --trace-symbol NAME, in command-line order: list where each is defined, referred to, used.
    std::vector<std::string> traceSymbols;
    // When diagnostics are coloured: the value of the last --color=WHEN, "auto" without one.
    std::string color = "auto";
    // The files of the other outputs, none when not asked for: the absolute object program
    // (--emit-object), the linked relocatable program (--emit-relocatable) and the run as JSON
    // (--json); the name of the programs' header (--program-name; none: the first section's).
    std::optional<std::string> objectFile;
    std::optional<std::string> relocatableFile;
    std::optional<std::string> jsonFile;
    std::optional<std::string> programName;
    // The option that stood last without the value it takes (one of those above), or empty.
    std::string valueMissing;

    // Whether an address option was followed by a value, whether or not the value held a number.
    bool addressGiven = false;
    // Whether to list every applied modification record on the console after the report.
    bool listRelocations = false;
    // An output option stood last, without its file name.
    bool outputMissing = false;
    // --why-loaded: list why each library section was loaded.
    bool whyLoaded = false;
    // Whether warnings are printed (-w/--no-warnings clears it).
    bool warnings = true;
    // Whether a warning fails the run (--fatal-warnings).
    bool fatalWarnings = false;
    // -h/--help and --version: print and do nothing else.
    bool help = false;
    bool version = false;
    // Whether the emitted programs' lines end in CR LF (--crlf); whether the cross-reference
    // table follows the report (--cref).
    bool crlf = false;
    bool crossReference = false;
};

// Reads the arguments after the program's name. An argument that is exactly "-a" or "-A" takes
// the next argument as its value (converted by parseHexNumber); as the last argument it is
// ignored. "-o" and "--output" take the next argument as the report's file name, whatever it is;
// "--output=FILE" gives it in the same argument (an empty one is a missing name), and
// "--color=WHEN" says when to colour the diagnostics. "--emit-object", "--emit-relocatable",
// "--json", "--program-name", "-l", "--library", "-c", "--commands" and "--trace-symbol" take the
// next argument likewise. "--relocations", "--why-loaded", "--cref", "--crlf", "-w",
// "--no-warnings", "--fatal-warnings", "-h", "--help" and "--version" are flags. After "--"
// every argument is a file name. Every other argument, an empty one and one that begins with "-"
// included, is an input file name.
Options parseOptions(const std::vector<std::string>& arguments);

// The line printed when there is no argument at all.
inline constexpr const char* usageLine =
    "Usage: zendrel inputfile [inputfile [...]] [-a <address>]";
// What -h and --help print: the usage with every option.
inline constexpr const char* helpText =
    "Usage: zendrel [options] inputfile [inputfile [...]]\n"
    "Links and loads SIC/XE object programs: places their control sections in memory one after\n"
    "another, resolves their external symbols and writes a report (load map and memory dump).\n"
    "\n"
    "Options:\n"
    "  -a ADDRESS, -A ADDRESS  load the first section at ADDRESS (hexadecimal); without it the\n"
    "                          address is asked for on the console\n"
    "  -o FILE, --output FILE  write the report to FILE instead of \"outfile\"\n"
    "  -l FILE, --library FILE load only the sections of FILE that the program needs\n"
    "  -c FILE, --commands FILE read loader commands (INCLUDE, DELETE, CHANGE, LIBRARY, NOCALL)\n"
    "  --output=FILE           the same\n"
    "  --relocations           list every modification record applied, after the report\n"
    "  --why-loaded            list each library section loaded and the reference that needed it\n"
    "  --trace-symbol NAME     list every definition, reference and use of NAME\n"
    "  --cref                  print the cross-reference table of the symbols, after the report\n"
    "  --emit-object FILE      write the loaded memory to FILE as one absolute object program\n"
    "  --emit-relocatable FILE write the linked program to FILE as one relocatable section\n"
    "  --json FILE             write the run to FILE as a JSON document\n"
    "  --program-name NAME     name the emitted programs NAME (at most 6 characters) instead of\n"
    "                          the first section's name\n"
    "  --crlf                  end the emitted programs' lines in CR LF instead of LF\n"
    "  -w, --no-warnings       print no warnings on standard error\n"
    "  --fatal-warnings        fail, writing no report, when there is a warning\n"
    "  --color=WHEN            colour the diagnostics: auto (on a terminal, unless NO_COLOR is\n"
    "                          set), always or never\n"
    "  -h, --help              print this help and exit\n"
    "  --version               print the name and version and exit\n"
    "  --                      end the options: every later argument is a file name\n";

} // namespace zendrel
