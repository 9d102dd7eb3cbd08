#include "driver/options.hpp"

#include "common/hex_field.hpp"
#include "common/hex_number.hpp"
#include "common/messages.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zendrel {

namespace {

// What the options that take a value do with it; nullptr when the option `option` came without
// its value.
void takeStartAddress(Options& options, const std::string& /*option*/, const std::string* value) {
    if (value == nullptr) {
        return; // the option is ignored
    }
    options.addressTexts.push_back(*value);
    if (const auto address = parseHexNumber(*value)) {
        options.startAddress = *address;
    }
    options.addressGiven = true;
}

// The option came without its value: noted, the first such one, for the run to refuse.
void noteMissing(Options& options, const std::string& option) {
    if (options.valueMissing.empty()) {
        options.valueMissing = option.substr(0, option.find('='));
    }
}

// A file's name as the run takes it: "-" stands for standard input (a file read) or standard
// output (a file written).
std::string fileRead(const std::string& name) {
    return name == "-" ? standardInputName : name;
}
std::string fileWritten(const std::string& name) {
    return name == "-" ? standardOutputName : name;
}

void takeOutputFile(Options& options, const std::string& option, const std::string* value) {
    if (value == nullptr) {
        noteMissing(options, option);
    } else {
        options.outputFile = fileWritten(*value);
    }
}

// The options given any number of times, each a name: one more in the list `List` (a file read
// when `Read`).
template <std::vector<std::string> Options::*List, bool Read>
void takeListed(Options& options, const std::string& option, const std::string* value) {
    if (value == nullptr) {
        noteMissing(options, option);
    } else {
        (options.*List).push_back(Read ? fileRead(*value) : *value);
    }
}

// The options that name one output or name: the field `Field` takes the value (a file written
// when `Written`).
template <std::optional<std::string> Options::*Field, bool Written>
void takeNamed(Options& options, const std::string& option, const std::string* value) {
    if (value == nullptr) {
        noteMissing(options, option);
    } else {
        options.*Field = Written ? fileWritten(*value) : *value;
    }
}

// The run's options: each noted as given, for the warning when --run is not. A device's file
// "-" stays as given: the run reads standard input or writes standard output itself.
void noteRunOption(Options& options, const std::string& option) {
    options.runOptionsGiven.push_back(option.substr(0, option.find('=')));
}

void noteRunOptionError(Options& options, std::string error) {
    if (options.runOptionError.empty()) {
        options.runOptionError = std::move(error);
    }
}

// "--max-steps N": N decimal, at least 1.
void takeMaxSteps(Options& options, const std::string& option, const std::string* value) {
    if (value == nullptr) {
        noteMissing(options, option);
        return;
    }
    noteRunOption(options, option);
    std::uint64_t steps = 0;
    bool valid = !value->empty() && value->size() <= 19;
    for (const char c : *value) {
        if (c < '0' || c > '9') {
            valid = false;
            break;
        }
        steps = steps * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (!valid || steps == 0) {
        noteRunOptionError(options, "--max-steps " + std::string(message::maxStepsInvalid));
        return;
    }
    options.maxSteps = steps;
}

// "--input-device XX=FILE" and "--output-device XX=FILE": XX two hex digits, FILE not empty;
// each device number once among both.
template <std::vector<DeviceFile> Options::*List>
void takeDevice(Options& options, const std::string& option, const std::string* value) {
    if (value == nullptr) {
        noteMissing(options, option);
        return;
    }
    noteRunOption(options, option);
    const std::string name = option.substr(0, option.find('='));
    if (value->size() < 4 || (*value)[2] != '=' || hexDigitValue((*value)[0]) < 0 ||
        hexDigitValue((*value)[1]) < 0) {
        noteRunOptionError(options, name + " " + message::deviceInvalid);
        return;
    }
    DeviceFile device;
    device.number =
        static_cast<std::uint8_t>(hexDigitValue((*value)[0]) * 16 + hexDigitValue((*value)[1]));
    device.file = value->substr(3);
    for (const auto* list : {&options.inputDevices, &options.outputDevices}) {
        for (const DeviceFile& given : *list) {
            if (given.number == device.number) {
                static constexpr char digits[] = "0123456789ABCDEF";
                noteRunOptionError(options,
                                   std::string(message::deviceTwice) + digits[device.number >> 4] +
                                       digits[device.number & 15] + message::deviceTwiceAfter);
                return;
            }
        }
    }
    (options.*List).push_back(std::move(device));
}

void takeTraceFile(Options& options, const std::string& option, const std::string* value) {
    if (value == nullptr) {
        noteMissing(options, option);
        return;
    }
    noteRunOption(options, option);
    options.traceFile = *value;
}

// "--color" alone is "--color=always".
void takeColor(Options& options, const std::string& /*option*/, const std::string* value) {
    options.color = value != nullptr ? *value : "always";
}

// A flag that sets `field` to `value`.
constexpr OptionRule flag(OptionGroup group, std::array<std::string_view, 2> names,
                          bool Options::*field, std::string_view help, bool value = true) {
    return {names, {}, help, field, nullptr, OptionForm::Flag, value, group};
}

// An option whose value, named `valueName` in the help, comes as `form` says.
constexpr OptionRule valued(OptionGroup group, std::array<std::string_view, 2> names,
                            OptionForm form, std::string_view valueName, std::string_view help,
                            void (*take)(Options&, const std::string&, const std::string*)) {
    return {names, valueName, help, nullptr, take, form, true, group};
}

constexpr OptionForm next = OptionForm::Next;
constexpr OptionGroup input = OptionGroup::Input;
constexpr OptionGroup output = OptionGroup::Output;
constexpr OptionGroup listings = OptionGroup::Listings;
constexpr OptionGroup diagnostics = OptionGroup::Diagnostics;
constexpr OptionGroup running = OptionGroup::Running;
constexpr OptionGroup general = OptionGroup::General;

const OptionRule optionRules[] = {
    valued(input, {"-a", "-A"}, next, "ADDRESS",
           "load the first section at ADDRESS (hexadecimal); without it the\n"
           "address is asked for on the console",
           takeStartAddress),
    valued(output, {"-o", "--output"}, next, "FILE",
           "write the report to FILE instead of \"outfile\"; - is standard output", takeOutputFile),
    valued(input, {"-l", "--library"}, next, "FILE",
           "load only the sections of FILE that the program needs",
           takeListed<&Options::libraries, true>),
    valued(input, {"-L", "--library-path"}, next, "DIR",
           "look for libraries in DIR too (repeatable)",
           takeListed<&Options::libraryFolders, false>),
    valued(input, {"-c", "--commands"}, next, "FILE",
           "read loader commands (INCLUDE, DELETE, CHANGE, LIBRARY, NOCALL)",
           takeListed<&Options::commandFiles, true>),
    flag(listings, {"--relocations", ""}, &Options::listRelocations,
         "list every modification record applied, after the report"),
    flag(listings, {"--why-loaded", ""}, &Options::whyLoaded,
         "list each library section loaded and the reference that needed it"),
    valued(listings, {"--trace-symbol", ""}, next, "NAME",
           "list every definition, reference and use of NAME",
           takeListed<&Options::traceSymbols, false>),
    flag(listings, {"--cref", ""}, &Options::crossReference,
         "print the cross-reference table of the symbols, after the report"),
    valued(output, {"--emit-object", ""}, next, "FILE",
           "write the loaded memory to FILE as one absolute object program",
           takeNamed<&Options::objectFile, true>),
    valued(output, {"--emit-relocatable", ""}, next, "FILE",
           "write the linked program to FILE as one relocatable section",
           takeNamed<&Options::relocatableFile, true>),
    valued(output, {"--json", ""}, next, "FILE", "write the run to FILE as a JSON document",
           takeNamed<&Options::jsonFile, true>),
    valued(output, {"--program-name", ""}, next, "NAME",
           "name the emitted programs NAME (at most 6 characters) instead of\n"
           "the first section's name",
           takeNamed<&Options::programName, false>),
    flag(output, {"--crlf", ""}, &Options::crlf,
         "end the emitted programs' lines in CR LF instead of LF"),
    flag(diagnostics, {"-q", "--quiet"}, &Options::quiet,
         "print no banner and no console lines but a failure's"),
    flag(diagnostics, {"-w", "--no-warnings"}, &Options::warnings,
         "print no warnings on standard error", false),
    flag(diagnostics, {"--fatal-warnings", ""}, &Options::fatalWarnings,
         "fail, writing no report, when there is a warning"),
    valued(diagnostics, {"--color", ""}, OptionForm::Joined, "WHEN",
           "colour the diagnostics: auto (on a terminal, unless NO_COLOR is\n"
           "set), always (--color alone) or never",
           takeColor),
    flag(running, {"--run", ""}, &Options::run,
         "run the linked program on a SIC/XE machine from its first\n"
         "executable instruction, after the report"),
    valued(running, {"--max-steps", ""}, next, "N",
           "end the run as failed after N instructions (decimal; default\n"
           "10000000)",
           takeMaxSteps),
    valued(running, {"--input-device", ""}, next, "XX=FILE",
           "let the run read device XX (hex) from FILE (- standard input)",
           takeDevice<&Options::inputDevices>),
    valued(running, {"--output-device", ""}, next, "XX=FILE",
           "let the run write device XX (hex) to FILE (- standard output)",
           takeDevice<&Options::outputDevices>),
    valued(running, {"--trace", ""}, next, "FILE",
           "write a line for each instruction the run executes to FILE\n"
           "(- standard output)",
           takeTraceFile),
    flag(running, {"--disassemble", ""}, &Options::disassemble,
         "list the loaded sections as instructions, after the report"),
    flag(general, {"-h", "--help"}, &Options::help, "print this help and exit"),
    flag(general, {"--version", ""}, &Options::version, "print the name and version and exit"),
    {{"--", ""},
     {},
     "end the options: every later argument is a file name",
     nullptr,
     nullptr,
     OptionForm::EndOfOptions,
     true,
     input},
};

// The headings of the groups, in OptionGroup's order.
constexpr std::array<std::string_view, 6> groupHeadings = {
    "Input:", "Output:", "Listings:", "Diagnostics:", "Running:", "General:",
};

bool isLongName(std::string_view name) {
    return name.size() > 2 && name.substr(0, 2) == "--";
}

// The option `argument` is, and where its value begins in it when it gives one after '='
// (npos when not): exactly the name of one, or a long name of one that takes a value followed by
// '='. nullptr: the argument is an input file name.
struct FoundOption {
    const OptionRule* rule = nullptr;
    std::size_t joinedValue = std::string::npos;
};
FoundOption findOption(const std::string& argument) {
    for (const OptionRule& rule : optionRules) {
        for (const std::string_view name : rule.names) {
            if (name.empty()) {
                continue;
            }
            if (argument == name) {
                return {&rule, std::string::npos};
            }
            const bool takesValue =
                rule.form == OptionForm::Next || rule.form == OptionForm::Joined;
            if (takesValue && isLongName(name) && argument.size() > name.size() &&
                argument.compare(0, name.size(), name) == 0 && argument[name.size()] == '=') {
                return {&rule, name.size() + 1};
            }
        }
    }
    return {};
}

// Whether `argument` is a short option that takes the next argument, glued to a value ("-a4000"):
// such an argument has always been a file name, and stays one.
bool isGluedShortOption(const std::string& argument) {
    if (argument.size() <= 2 || argument[1] == '-') {
        return false;
    }
    const FoundOption found = findOption(argument.substr(0, 2));
    return found.rule != nullptr && found.rule->form == OptionForm::Next;
}

// The names and value of `rule` as the help shows them.
std::string helpLabel(const OptionRule& rule) {
    std::string label;
    for (const std::string_view name : rule.names) {
        if (name.empty()) {
            continue;
        }
        if (!label.empty()) {
            label += ", ";
        }
        label += name;
        if (rule.form == OptionForm::Next) {
            label.append(isLongName(name) ? "=" : " ").append(rule.valueName);
        } else if (rule.form == OptionForm::Joined) {
            label.append("[=").append(rule.valueName).append("]");
        }
    }
    return label;
}

} // namespace

std::span<const OptionRule> optionTable() {
    return optionRules;
}

std::string closestOptionName(std::string_view argument) {
    if (isLongName(argument)) {
        argument = argument.substr(0, argument.find('='));
    }
    if (argument.size() <= 2) {
        return {}; // a letter is too short to be told from another
    }
    // The edits between two names (a character changed, added, dropped, or two swapped); case
    // counts for half of one, so that a name that differs only in it comes first.
    const auto edits = [](std::string_view a, std::string_view b) {
        std::vector<std::vector<std::size_t>> d(a.size() + 1,
                                                std::vector<std::size_t>(b.size() + 1));
        for (std::size_t i = 0; i <= a.size(); ++i) {
            d[i][0] = 2 * i;
        }
        for (std::size_t j = 0; j <= b.size(); ++j) {
            d[0][j] = 2 * j;
        }
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        for (std::size_t i = 1; i <= a.size(); ++i) {
            for (std::size_t j = 1; j <= b.size(); ++j) {
                const std::size_t change = a[i - 1] == b[j - 1]                 ? 0
                                           : lower(a[i - 1]) == lower(b[j - 1]) ? 1
                                                                                : 2;
                d[i][j] = std::min({d[i - 1][j] + 2, d[i][j - 1] + 2, d[i - 1][j - 1] + change});
                if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                    d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 2);
                }
            }
        }
        return d[a.size()][b.size()];
    };
    // Close: at most two edits, and no more than one for each three characters past the dashes.
    const std::size_t letters = argument.size() - argument.find_first_not_of('-') % argument.size();
    std::string_view best;
    std::size_t bestEdits = std::min<std::size_t>(4, 2 * letters / 3) + 1;
    for (const OptionRule& rule : optionRules) {
        for (const std::string_view name : rule.names) {
            if (name.size() <= 2) {
                continue;
            }
            const bool caseAlone =
                name.size() == argument.size() &&
                std::equal(name.begin(), name.end(), argument.begin(), [](char a, char b) {
                    return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) ==
                           (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
                });
            const std::size_t made = caseAlone ? 0 : edits(argument, name);
            if (made < bestEdits) {
                best = name;
                bestEdits = made;
            }
        }
    }
    return std::string(best);
}

std::string helpText() {
    std::string text = "Usage: zendrel [options] inputfile [inputfile [...]]\n"
                       "Links and loads SIC/XE object programs: places their control sections in "
                       "memory one after\n"
                       "another, resolves their external symbols and writes a report (load map "
                       "and memory dump).\n"
                       "An input file - is standard input; an argument @FILE stands for the "
                       "arguments FILE holds.\n";
    // The descriptions stand two blanks past the widest label, itself after two blanks.
    std::size_t column = 0;
    for (const OptionRule& rule : optionRules) {
        column = std::max(column, helpLabel(rule).size() + 2);
    }
    for (std::size_t group = 0; group < groupHeadings.size(); ++group) {
        bool headed = false;
        for (const OptionRule& rule : optionRules) {
            if (static_cast<std::size_t>(rule.group) != group) {
                continue;
            }
            if (!headed) {
                text.append("\n").append(groupHeadings[group]).append("\n");
                headed = true;
            }
            const std::string label = helpLabel(rule);
            text += "  " + label;
            text.append(column - label.size(), ' ');
            std::string_view help = rule.help;
            for (std::size_t lineEnd = help.find('\n'); lineEnd != std::string_view::npos;
                 lineEnd = help.find('\n')) {
                text.append(help.substr(0, lineEnd)).append("\n").append(2 + column, ' ');
                help.remove_prefix(lineEnd + 1);
            }
            text.append(help).append("\n");
        }
    }
    return text;
}

Options parseOptions(const std::vector<std::string>& arguments) {
    Options options;
    const auto input = [&](std::size_t at) {
        options.inputFiles.push_back(fileRead(arguments[at]));
        options.inputPositions.push_back(at + 1);
    };
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        const FoundOption found = findOption(argument);
        const OptionRule* rule = found.rule;
        if (rule == nullptr) {
            if (argument.size() > 1 && argument[0] == '-' && !isGluedShortOption(argument)) {
                options.optionLikeInputs.push_back(options.inputFiles.size());
            }
            input(at);
            continue;
        }
        switch (rule->form) {
        case OptionForm::Flag:
            options.*(rule->flag) = rule->flagValue;
            break;
        case OptionForm::Next:
        case OptionForm::Joined:
            if (found.joinedValue != std::string::npos) {
                const std::string value = argument.substr(found.joinedValue);
                // An empty value is a missing one, but for a Joined option, which checks its own.
                rule->takeValue(options, argument,
                                value.empty() && rule->form == OptionForm::Next ? nullptr : &value);
            } else if (rule->form == OptionForm::Joined || at + 1 == arguments.size()) {
                rule->takeValue(options, argument, nullptr);
            } else {
                ++at;
                rule->takeValue(options, argument, &arguments[at]);
            }
            break;
        case OptionForm::EndOfOptions:
            for (++at; at < arguments.size(); ++at) {
                input(at);
            }
            break;
        }
    }
    return options;
}

} // namespace zendrel
