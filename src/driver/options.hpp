// The command line: `zendrel inputfile [inputfile [...]] [-a <address>]`, and `--relocations`.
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
    // Whether to list every applied modification record on the console after the report.
    bool listRelocations = false;
};

// Reads the arguments after the program's name. An argument that is exactly "-a" or "-A" takes
// the next argument as its value (converted by parseHexNumber); as the last argument it is
// ignored. An argument that is exactly "--relocations" asks for the relocation listing. Every
// other argument, an empty one included, is an input file name.
Options parseOptions(const std::vector<std::string>& arguments);

} // namespace zendrel
