#include "driver/options.hpp"

#include "common/hex_number.hpp"

namespace zendrel {

Options parseOptions(const std::vector<std::string>& arguments) {
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--relocations") {
            options.listRelocations = true;
            continue;
        }
        if (argument != "-a" && argument != "-A") {
            options.inputFiles.push_back(argument);
            continue;
        }
        if (i + 1 < arguments.size()) {
            ++i;
            if (const auto value = parseHexNumber(arguments[i])) {
                options.startAddress = *value;
            }
            options.addressGiven = true;
        }
    }
    return options;
}

} // namespace zendrel
