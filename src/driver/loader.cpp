#include "driver/loader.hpp"

#include <exception>

#include "driver/hex_number.hpp"
#include "link/pass_two.hpp"
#include "objfile/object_reader.hpp"
#include "zendrel/version.hpp"

namespace zendrel {

namespace {

void printLowerHex(std::ostream& console, std::int32_t value) {
    static constexpr char digits[] = "0123456789abcdef";
    auto bits = static_cast<std::uint32_t>(value);
    char buffer[8];
    int count = 0;
    do {
        buffer[count++] = digits[bits & 0xFU];
        bits >>= 4U;
    } while (bits != 0);
    while (count > 0) {
        console.put(buffer[--count]);
    }
}

} // namespace

int runLoader(const std::vector<std::string>& arguments, std::istream& keyboard,
              std::ostream& console) {
    console << "SIC/XE Linker/Loader Version " << versionText << "\n"
            << "zendrel: links and loads SIC/XE object programs\n\n";
    if (arguments.empty()) {
        console << "Usage: zendrel inputfile [inputfile [...]] [-a <address>]\n";
        return 0;
    }

    RunState state;
    std::vector<std::string> fileNames;
    bool addressGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-a" || argument == "-A") {
            if (i + 1 < arguments.size()) {
                ++i;
                if (const auto value = parseHexNumber(arguments[i])) {
                    state.startAddress = *value;
                }
                addressGiven = true;
            }
            continue;
        }
        fileNames.push_back(argument);
    }
    if (!addressGiven) {
        console << "Starting address not given. Please Specify (in hex): " << std::flush;
        if (const auto value = readHexNumber(keyboard)) {
            state.startAddress = *value;
        }
    }
    console << "Using starting address: ";
    printLowerHex(console, state.startAddress);
    console << "\n";

    int status = 0;
    try {
        state.nextSectionAddress = state.startAddress;
        for (const std::string& fileName : fileNames) {
            loadObjectFile(state, fileName);
        }
        runPassTwo(state, console);
        console << "Done.\n";
    } catch (const std::exception& failure) {
        console << "Error: " << failure.what() << " (Pass " << state.currentPass << ")\n";
        status = 1;
    }
    console << std::flush;

    // Clean-up: the file names, then the sections, then the table.
    std::vector<std::string>().swap(fileNames);
    state.release();
    return status;
}

} // namespace zendrel
