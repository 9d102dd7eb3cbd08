#include "driver/options.hpp"

#include "common/hex_number.hpp"

namespace zendrel {

Options parseOptions(const std::vector<std::string>& arguments) {
    Options options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded) {
            options.inputFiles.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--relocations") {
            options.listRelocations = true;
        } else if (argument == "-w" || argument == "--no-warnings") {
            options.warnings = false;
        } else if (argument == "--fatal-warnings") {
            options.fatalWarnings = true;
        } else if (argument == "-h" || argument == "--help") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "-o" || argument == "--output") {
            if (i + 1 < arguments.size()) {
                options.outputFile = arguments[++i];
            } else {
                options.outputMissing = true;
            }
        } else if (argument.rfind("--output=", 0) == 0) {
            options.outputFile = argument.substr(9);
            options.outputMissing = options.outputFile.empty();
        } else if (argument.rfind("--color=", 0) == 0) {
            options.color = argument.substr(8);
        } else if (argument == "-a" || argument == "-A") {
            if (i + 1 < arguments.size()) {
                ++i;
                options.addressTexts.push_back(arguments[i]);
                if (const auto value = parseHexNumber(arguments[i])) {
                    options.startAddress = *value;
                }
                options.addressGiven = true;
            }
        } else {
            options.inputFiles.push_back(argument);
        }
    }
    return options;
}

} // namespace zendrel
