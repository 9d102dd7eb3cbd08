// The command line: `zendrel [options] inputfile [inputfile [...]]`, the options being -a/-A,
// -o/--output, --relocations, -w/--no-warnings, --fatal-warnings, -q/--quiet, --color,
// -h/--help, --version, the libraries (-l, -c, --why-loaded, --trace-symbol), the other outputs
// (--cref, --emit-object, --emit-relocatable, --json, --program-name, --crlf), the run (--run,
// --max-steps, --input-device, --output-device, --trace, --disassemble) and `--`. Every
// long option that takes a value takes it as the next argument or after '=' in the same one.
// `-` as a file read stands for standard input, as a file written for standard output.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zendrel {

// A device of the run and its file: `number` 00..FF, `file` its name ("-": standard input or
// output).
struct DeviceFile {
    std::uint8_t number = 0;
    std::string file;
};

struct Options {
    // The input file names in command-line order; a name given twice is held twice.
    std::vector<std::string> inputFiles;
    // The position of each input file's argument among the arguments, from 1, in the same order.
    std::vector<std::size_t> inputPositions;
    // The last address option value that held a number, or 0.
    std::int32_t startAddress = 0;
    // Every address option value as given, in order.
    std::vector<std::string> addressTexts;
    // The report's file: the last -o/--output value.
    std::string outputFile = "outfile";
    // The library files (-l/--library), in command-line order: searched in that order.
    std::vector<std::string> libraries;
    // The folders a library is looked for in when it is not found as given (-L/--library-path),
    // in command-line order.
    std::vector<std::string> libraryFolders;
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
    // The first option given without the value it takes (standing last, or with nothing after
    // its '='), as it was written; empty when none was.
    std::string valueMissing;
    // The places in `inputFiles` of the names that look like options: they begin with '-', are
    // longer than "-", stand before "--" and are not a short option glued to its value ("-a4000",
    // which is a file name as it always was). Each is an unknown option unless a file has that
    // name.
    std::vector<std::size_t> optionLikeInputs;

    // Whether an address option was followed by a value, whether or not the value held a number.
    bool addressGiven = false;
    // Whether to list every applied modification record on the console after the report.
    bool listRelocations = false;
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
    // -q/--quiet: no banner and no console lines but the failure's (and what a listing asked
    // for shows); the diagnostics on standard error stay as they are.
    bool quiet = false;

    // The run of the linked program (--run) and its options: the most instructions it executes
    // (--max-steps), its devices (--input-device, --output-device: a device number and a file,
    // "-" for standard input or output), the file of its trace (--trace, "-" for standard
    // output); --disassemble lists the loaded sections as instructions.
    bool run = false;
    bool disassemble = false;
    std::uint64_t maxSteps = 10000000;
    std::vector<DeviceFile> inputDevices;
    std::vector<DeviceFile> outputDevices;
    std::optional<std::string> traceFile;
    // The run's options given, in order, for the warning of a run option without --run.
    std::vector<std::string> runOptionsGiven;
    // The first fault of a run option's value (a --max-steps that is no decimal number of at
    // least 1, a device number that is not two hex digits, a device given twice), as the error
    // says it; empty when there is none.
    std::string runOptionError;
};

// How an option takes its value.
enum class OptionForm : std::uint8_t {
    Flag,         // none: the option alone
    Next,         // the next argument, whatever it is, or (a long name) after '=' in the same one
    Joined,       // only after '=' in the same argument ("--color=WHEN"); alone it takes none
    EndOfOptions, // none, and every later argument is a file name ("--")
};

// The heading an option is listed under in the help, in this order.
enum class OptionGroup : std::uint8_t {
    Input,
    Output,
    Listings,
    Diagnostics,
    Running,
    General,
};

// One row of the option table: the one place that says what the command line holds. The parser
// reads the arguments by it, the help text is made from it, and the notes that name arguments by
// their position read what the parser made of them (Options::inputPositions).
struct OptionRule {
    // The option's names; the second empty when there is no other.
    std::array<std::string_view, 2> names;
    // The value's name in the help (FILE, NAME, ...); empty for a flag.
    std::string_view valueName;
    // The help's description, its lines apart by '\n'.
    std::string_view help;
    // What a flag sets: the field, set to `flagValue`; nullptr for an option with a value.
    bool Options::*flag = nullptr;
    // What an option with a value does with it: `value` is nullptr when `option` (the name as
    // given) came without the value it takes (standing last, or a Joined one alone).
    void (*takeValue)(Options& options, const std::string& option,
                      const std::string* value) = nullptr;
    OptionForm form = OptionForm::Flag;
    bool flagValue = true;
    OptionGroup group = OptionGroup::General;
};

// Every option, in the order of the help text.
std::span<const OptionRule> optionTable();

// Reads the arguments after the program's name by the option table. An argument that is exactly
// an option's name is that option: a flag sets its field; an option of the Next form takes the
// next argument as its value, whatever it is (as the last argument, "-a" and "-A" are ignored,
// every other notes itself in valueMissing). An argument that begins with a long option's name
// and '=' gives its value in the same argument (an empty one is missing). A Joined option alone
// takes its default ("--color": always). After "--" every argument is a file name. Every other
// argument, an empty one and one that begins with "-" included, is an input file name (those
// that look like options noted in optionLikeInputs). A file read named "-" is standard input
// (standardInputName), a file written named "-" standard output (standardOutputName).
// Response files (@FILE) are expanded before (driver/response_files).
Options parseOptions(const std::vector<std::string>& arguments);

// What "-" stands for: the file of standard input, read; the file of standard output, written.
inline constexpr const char* standardInputName = "/dev/stdin";
inline constexpr const char* standardOutputName = "/dev/stdout";

// The option `argument` comes closest to, for "did you mean": a name of the table (an argument
// with '=' compared by what stands before it), or empty when none is close.
std::string closestOptionName(std::string_view argument);

// The line printed when there is no argument at all.
inline constexpr const char* usageLine =
    "Usage: zendrel inputfile [inputfile [...]] [-a <address>]";

// What -h and --help print: the usage, then the options of the table under their groups' headings,
// each row its names (a long one with its "=VALUE", a short one with " VALUE") in a column as wide
// as the widest, then its description.
std::string helpText();

} // namespace zendrel
