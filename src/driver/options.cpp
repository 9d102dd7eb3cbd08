#include "driver/options.hpp"

#include "common/hex_number.hpp"

#include <array>
#include <optional>
#include <string_view>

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

// One option: its names and what it sets. A flag sets one field of the options; any other option
// takes the next argument as its value, whatever it is.
struct OptionRule {
    std::array<std::string_view, 2> names; // the second one empty when there is no other
    bool Options::*flag;                   // a flag's field, set to `flagValue`; else nullptr
    bool flagValue;
    void (*takeValue)(Options& options, const std::string& option, const std::string* value);
};

// Every option but "--", which ends them.
constexpr OptionRule optionRules[] = {
    {{"-a", "-A"}, nullptr, false, takeStartAddress},
    {{"-o", "--output"}, nullptr, false, takeOutputFile},
    {{"--relocations", ""}, &Options::listRelocations, true, nullptr},
    {{"--why-loaded", ""}, &Options::whyLoaded, true, nullptr},
    {{"--trace-symbol", ""}, nullptr, false, takeListed<&Options::traceSymbols>},
    {{"-l", "--library"}, nullptr, false, takeListed<&Options::libraries>},
    {{"-c", "--commands"}, nullptr, false, takeListed<&Options::commandFiles>},
    {{"--cref", ""}, &Options::crossReference, true, nullptr},
    {{"--crlf", ""}, &Options::crlf, true, nullptr},
    {{"--emit-object", ""}, nullptr, false, takeNamed<&Options::objectFile>},
    {{"--emit-relocatable", ""}, nullptr, false, takeNamed<&Options::relocatableFile>},
    {{"--json", ""}, nullptr, false, takeNamed<&Options::jsonFile>},
    {{"--program-name", ""}, nullptr, false, takeNamed<&Options::programName>},
    {{"-w", "--no-warnings"}, &Options::warnings, false, nullptr},
    {{"--fatal-warnings", ""}, &Options::fatalWarnings, true, nullptr},
    {{"-h", "--help"}, &Options::help, true, nullptr},
    {{"--version", ""}, &Options::version, true, nullptr},
};

// The option `argument` is exactly the name of, or nullptr: the argument is an input file name.
const OptionRule* findOption(const std::string& argument) {
    for (const OptionRule& rule : optionRules) {
        for (const std::string_view name : rule.names) {
            if (!name.empty() && argument == name) {
                return &rule;
            }
        }
    }
    return nullptr;
}

// The options that give their value in the same argument, "--output=FILE" (an empty name is a
// missing one) and "--color=WHEN"; whether `argument` is one of them.
bool takeJoined(Options& options, const std::string& argument) {
    if (argument.rfind("--output=", 0) == 0) {
        options.outputFile = argument.substr(9);
        options.outputMissing = options.outputFile.empty();
        return true;
    }
    if (argument.rfind("--color=", 0) == 0) {
        options.color = argument.substr(8);
        return true;
    }
    return false;
}

} // namespace

Options parseOptions(const std::vector<std::string>& arguments) {
    Options options;
    for (auto next = arguments.begin(); next != arguments.end();) {
        const std::string& argument = *next++;
        if (argument == "--") {
            options.inputFiles.insert(options.inputFiles.end(), next, arguments.end());
            break;
        }
        if (takeJoined(options, argument)) {
            continue;
        }
        const OptionRule* rule = findOption(argument);
        if (rule == nullptr) {
            options.inputFiles.push_back(argument);
        } else if (rule->flag != nullptr) {
            options.*(rule->flag) = rule->flagValue;
        } else {
            rule->takeValue(options, argument, next == arguments.end() ? nullptr : &*next++);
        }
    }
    return options;
}

} // namespace zendrel
