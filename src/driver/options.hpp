// The command line: `zendrel [options] inputfile [inputfile [...]]`, the options being -a/-A,
// -o/--output, --relocations, -w/--no-warnings, --fatal-warnings, -h/--help, --version and `--`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zendrel {

struct Options {
    // The input file names in command-line order; a name given twice is held twice.
    std::vector<std::string> inputFiles;
    // Whether an address option was followed by a value, whether or not the value held a number.
    bool addressGiven = false;
    // The last address option value that held a number, or 0.
    std::int32_t startAddress = 0;
    // Every address option value as given, in order.
    std::vector<std::string> addressTexts;
    // Whether to list every applied modification record on the console after the report.
    bool listRelocations = false;
    // The report's file: the last -o/--output value.
    std::string outputFile = "outfile";
    // An output option stood last, without its file name.
    bool outputMissing = false;
    // Whether warnings are printed (-w/--no-warnings clears it).
    bool warnings = true;
    // Whether a warning fails the run (--fatal-warnings).
    bool fatalWarnings = false;
    // When diagnostics are coloured: the value of the last --color=WHEN, "auto" without one.
    std::string color = "auto";
    // -h/--help and --version: print and do nothing else.
    bool help = false;
    bool version = false;
};

// Reads the arguments after the program's name. An argument that is exactly "-a" or "-A" takes
// the next argument as its value (converted by parseHexNumber); as the last argument it is
// ignored. "-o" and "--output" take the next argument as the report's file name, whatever it is;
// "--output=FILE" gives it in the same argument (an empty one is a missing name), and
// "--color=WHEN" says when to colour the diagnostics.
// "--relocations", "-w", "--no-warnings", "--fatal-warnings", "-h", "--help" and "--version" are
// flags. After "--"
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
    "  --output=FILE           the same\n"
    "  --relocations           list every modification record applied, after the report\n"
    "  -w, --no-warnings       print no warnings on standard error\n"
    "  --fatal-warnings        fail, writing no report, when there is a warning\n"
    "  --color=WHEN            colour the diagnostics: auto (on a terminal, unless NO_COLOR is\n"
    "                          set), always or never\n"
    "  -h, --help              print this help and exit\n"
    "  --version               print the name and version and exit\n"
    "  --                      end the options: every later argument is a file name\n";

} // namespace zendrel
