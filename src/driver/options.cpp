#include "driver/options.hpp"

#include "common/hex_number.hpp"
#include "common/messages.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zendrel {

namespace {

// What the options that take the next argument do with it; nullptr when the option `option`
// stands last, without its value.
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

void takeOutputFile(Options& options, const std::string& /*option*/, const std::string* value) {
    if (value == nullptr) {
        options.outputMissing = true;
    } else {
        options.outputFile = *value;
    }
}

// The options given any number of times, each a name: one more in the list `List`. Standing last,
// without its name, the option is taken as an input file's name.
template <std::vector<std::string> Options::*List>
void takeListed(Options& options, const std::string& option, const std::string* value) {
    if (value == nullptr) {
        options.inputFiles.push_back(option);
    } else {
        (options.*List).push_back(*value);
    }
}

// The options that name one output or name: the field `Field` takes the value. Standing last,
// without it, the option is noted as missing its value.
template <std::optional<std::string> Options::*Field>
void takeNamed(Options& options, const std::string& option, const std::string* value) {
    if (value == nullptr) {
        options.valueMissing = option;
    } else {
        options.*Field = *value;
    }
}

// "--output=FILE": an empty name is a missing one.
void takeJoinedOutputFile(Options& options, const std::string& /*option*/,
                          const std::string* value) {
    options.outputFile = *value;
    options.outputMissing = value->empty();
}

// The run's options: each noted as given, for the warning when --run is not.
void noteRunOption(Options& options, const std::string& option) {
    options.runOptionsGiven.push_back(option);
}

void noteRunOptionError(Options& options, std::string error) {
    if (options.runOptionError.empty()) {
        options.runOptionError = std::move(error);
    }
}

// "--max-steps N": N decimal, at least 1.
void takeMaxSteps(Options& options, const std::string& option, const std::string* value) {
    if (value == nullptr) {
        options.valueMissing = option;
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
        noteRunOptionError(options, option + " " + message::maxStepsInvalid);
        return;
    }
    options.maxSteps = steps;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// "--input-device XX=FILE" and "--output-device XX=FILE": XX two hex digits, FILE not empty;
// each device number once among both.
template <std::vector<DeviceFile> Options::*List>
void takeDevice(Options& options, const std::string& option, const std::string* value) {
    if (value == nullptr) {
        options.valueMissing = option;
        return;
    }
    noteRunOption(options, option);
    if (value->size() < 4 || (*value)[2] != '=' || hexDigit((*value)[0]) < 0 ||
        hexDigit((*value)[1]) < 0) {
        noteRunOptionError(options, option + " " + message::deviceInvalid);
        return;
    }
    DeviceFile device;
    device.number = static_cast<std::uint8_t>(hexDigit((*value)[0]) * 16 + hexDigit((*value)[1]));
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
        options.valueMissing = option;
        return;
    }
    noteRunOption(options, option);
    options.traceFile = *value;
}

void takeColor(Options& options, const std::string& /*option*/, const std::string* value) {
    options.color = *value;
}

// A flag that sets `field` to `value`.
constexpr OptionRule flag(std::array<std::string_view, 2> names, bool Options::*field,
                          std::string_view help, bool value = true) {
    return {names, {}, help, field, nullptr, OptionForm::Flag, value};
}

// An option whose value, named `valueName` in the help, comes as `form` says.
constexpr OptionRule valued(std::array<std::string_view, 2> names, OptionForm form,
                            std::string_view valueName, std::string_view help,
                            void (*take)(Options&, const std::string&, const std::string*)) {
    return {names, valueName, help, nullptr, take, form, true};
}

constexpr OptionForm next = OptionForm::Next;

const OptionRule optionRules[] = {
    valued({"-a", "-A"}, next, "ADDRESS",
           "load the first section at ADDRESS (hexadecimal); without it the\n"
           "address is asked for on the console",
           takeStartAddress),
    valued({"-o", "--output"}, next, "FILE", "write the report to FILE instead of \"outfile\"",
           takeOutputFile),
    valued({"-l", "--library"}, next, "FILE",
           "load only the sections of FILE that the program needs",
           takeListed<&Options::libraries>),
    valued({"-c", "--commands"}, next, "FILE",
           "read loader commands (INCLUDE, DELETE, CHANGE, LIBRARY, NOCALL)",
           takeListed<&Options::commandFiles>),
    valued({"--output", ""}, OptionForm::Joined, "FILE", "the same", takeJoinedOutputFile),
    flag({"--relocations", ""}, &Options::listRelocations,
         "list every modification record applied, after the report"),
    flag({"--why-loaded", ""}, &Options::whyLoaded,
         "list each library section loaded and the reference that needed it"),
    valued({"--trace-symbol", ""}, next, "NAME", "list every definition, reference and use of NAME",
           takeListed<&Options::traceSymbols>),
    flag({"--cref", ""}, &Options::crossReference,
         "print the cross-reference table of the symbols, after the report"),
    valued({"--emit-object", ""}, next, "FILE",
           "write the loaded memory to FILE as one absolute object program",
           takeNamed<&Options::objectFile>),
    valued({"--emit-relocatable", ""}, next, "FILE",
           "write the linked program to FILE as one relocatable section",
           takeNamed<&Options::relocatableFile>),
    valued({"--json", ""}, next, "FILE", "write the run to FILE as a JSON document",
           takeNamed<&Options::jsonFile>),
    valued({"--program-name", ""}, next, "NAME",
           "name the emitted programs NAME (at most 6 characters) instead of\n"
           "the first section's name",
           takeNamed<&Options::programName>),
    flag({"--crlf", ""}, &Options::crlf, "end the emitted programs' lines in CR LF instead of LF"),
    flag({"--run", ""}, &Options::run,
         "run the linked program on a SIC/XE machine from its first\n"
         "executable instruction, after the report"),
    valued({"--max-steps", ""}, next, "N",
           "end the run as failed after N instructions (decimal; default\n"
           "10000000)",
           takeMaxSteps),
    valued({"--input-device", ""}, next, "XX=FILE",
           "let the run read device XX (hex) from FILE (- standard input)",
           takeDevice<&Options::inputDevices>),
    valued({"--output-device", ""}, next, "XX=FILE",
           "let the run write device XX (hex) to FILE (- standard output)",
           takeDevice<&Options::outputDevices>),
    valued({"--trace", ""}, next, "FILE",
           "write a line for each instruction the run executes to FILE\n"
           "(- standard output)",
           takeTraceFile),
    flag({"--disassemble", ""}, &Options::disassemble,
         "list the loaded sections as instructions, after the report"),
    flag({"-w", "--no-warnings"}, &Options::warnings, "print no warnings on standard error", false),
    flag({"--fatal-warnings", ""}, &Options::fatalWarnings,
         "fail, writing no report, when there is a warning"),
    valued({"--color", ""}, OptionForm::Joined, "WHEN",
           "colour the diagnostics: auto (on a terminal, unless NO_COLOR is\n"
           "set), always or never",
           takeColor),
    flag({"-h", "--help"}, &Options::help, "print this help and exit"),
    flag({"--version", ""}, &Options::version, "print the name and version and exit"),
    {{"--", ""},
     {},
     "end the options: every later argument is a file name",
     nullptr,
     nullptr,
     OptionForm::EndOfOptions,
     true},
};

// The option `argument` is: exactly the name of one that is no Joined one, or a Joined one's name
// followed by '=' (its value the rest); nullptr: the argument is an input file name.
const OptionRule* findOption(const std::string& argument) {
    for (const OptionRule& rule : optionRules) {
        for (const std::string_view name : rule.names) {
            if (name.empty()) {
                continue;
            }
            if (rule.form == OptionForm::Joined ? argument.size() > name.size() &&
                                                      argument.compare(0, name.size(), name) == 0 &&
                                                      argument[name.size()] == '='
                                                : argument == name) {
                return &rule;
            }
        }
    }
    return nullptr;
}

// The column the descriptions stand in, after the two blanks before the names.
constexpr std::size_t helpColumn = 24;

} // namespace

std::span<const OptionRule> optionTable() {
    return optionRules;
}

std::string helpText() {
    std::string text = "Usage: zendrel [options] inputfile [inputfile [...]]\n"
                       "Links and loads SIC/XE object programs: places their control sections in "
                       "memory one after\n"
                       "another, resolves their external symbols and writes a report (load map "
                       "and memory dump).\n"
                       "\n"
                       "Options:\n";
    for (const OptionRule& rule : optionRules) {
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
                label.append(" ").append(rule.valueName);
            } else if (rule.form == OptionForm::Joined) {
                label.append("=").append(rule.valueName);
            }
        }
        text += "  " + label;
        text.append(label.size() < helpColumn ? helpColumn - label.size() : 1, ' ');
        std::string_view help = rule.help;
        for (std::size_t lineEnd = help.find('\n'); lineEnd != std::string_view::npos;
             lineEnd = help.find('\n')) {
            text.append(help.substr(0, lineEnd)).append("\n").append(2 + helpColumn, ' ');
            help.remove_prefix(lineEnd + 1);
        }
        text.append(help).append("\n");
    }
    return text;
}

Options parseOptions(const std::vector<std::string>& arguments) {
    Options options;
    const auto input = [&](std::size_t at) {
        options.inputFiles.push_back(arguments[at]);
        options.inputPositions.push_back(at + 1);
    };
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        const OptionRule* rule = findOption(argument);
        if (rule == nullptr) {
            input(at);
            continue;
        }
        switch (rule->form) {
        case OptionForm::Flag:
            options.*(rule->flag) = rule->flagValue;
            break;
        case OptionForm::Next:
            if (at + 1 == arguments.size()) {
                const std::size_t before = options.inputFiles.size();
                rule->takeValue(options, argument, nullptr);
                if (options.inputFiles.size() != before) {
                    options.inputPositions.push_back(at + 1); // taken as an input file's name
                }
            } else {
                ++at;
                rule->takeValue(options, argument, &arguments[at]);
            }
            break;
        case OptionForm::Joined: {
            const std::string value = argument.substr(argument.find('=') + 1);
            rule->takeValue(options, argument, &value);
            break;
        }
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
