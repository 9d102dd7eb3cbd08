#include "driver/loader.hpp"

#include <cstdint>
#include <exception>
#include <ios>

#include "common/hex_number.hpp"
#include "driver/options.hpp"
#include "link/memory_image.hpp"
#include "link/modification.hpp"
#include "objfile/object_reader.hpp"
#include "objfile/run_state.hpp"
#include "report/report_file.hpp"
#include "zendrel/version.hpp"

namespace zendrel {

namespace {

// Asks at the console; no number (or the end of input) leaves the address at 0.
std::int32_t askForStartAddress(std::istream& keyboard, std::ostream& console) {
    console << "Starting address not given. Please Specify (in hex): " << std::flush;
    return readHexNumber(keyboard).value_or(0);
}

} // namespace

int runLoader(const std::vector<std::string>& arguments, std::istream& keyboard,
              std::ostream& console, DiskInterface& disk) {
    console << "SIC/XE Linker/Loader Version " << versionText << "\n"
            << "zendrel: links and loads SIC/XE object programs\n\n";
    if (arguments.empty()) {
        console << "Usage: zendrel inputfile [inputfile [...]] [-a <address>]\n";
        return 0;
    }
    Options options = parseOptions(arguments);

    RunState state;
    state.startAddress =
        options.addressGiven ? options.startAddress : askForStartAddress(keyboard, console);
    console << "Using starting address: " << std::hex
            << static_cast<std::uint32_t>(state.startAddress) << std::dec << "\n";

    int status = 0;
    try {
        state.keepModificationLines = options.listRelocations;
        std::vector<AppliedModification> applied;
        readObjectFiles(state, disk, options.inputFiles);                  // pass 1
        linkSections(state, options.listRelocations ? &applied : nullptr); // pass 2 from here on
        const std::unique_ptr<MemoryImage> image =
            buildMemoryImage(state.SectionList, state.startAddress);
        writeReportFile(console, disk, "outfile", state, *image);
        for (const AppliedModification& record : applied) {
            console << relocationLine(record, options.inputFiles[record.section->file]) << "\n";
        }
        console << "Done.\n";
    } catch (const std::exception& failure) {
        console << "Error: " << failure.what() << " (Pass " << state.currentPass << ")\n";
        status = 1;
    }
    console << std::flush;

    // Clean-up: the file names, then the sections, then the table.
    std::vector<std::string>().swap(options.inputFiles);
    state.release();
    return status;
}

} // namespace zendrel
