#include "driver/loader.hpp"

#include <cstdint>
#include <exception>
#include <ios>
#include <optional>

#include "common/failure.hpp"
#include "common/hex_number.hpp"
#include "common/messages.hpp"
#include "driver/options.hpp"
#include "link/memory_image.hpp"
#include "link/modification.hpp"
#include "objfile/object_reader.hpp"
#include "objfile/run_state.hpp"
#include "report/report_file.hpp"
#include "zendrel/version.hpp"

namespace zendrel {

namespace {

// Asks at the console; no number (or the end of input) leaves the address at 0. An input file
// that is standard input itself is refused first, since the prompt would read the file's start
// (or the file what was typed); a keyboard that cannot be read is a failure, not "no number".
// Both are reported as pass 1, which the start address is the first input of.
std::int32_t askForStartAddress(const std::vector<std::string>& inputFiles, std::istream& keyboard,
                                std::ostream& console, DiskInterface& disk, RunState& state) {
    for (const std::string& name : inputFiles) {
        if (disk.isStandardInput(name)) {
            state.currentPass = 1;
            fail(message::inputIsStandardInput);
        }
    }
    console << "Starting address not given. Please Specify (in hex): " << std::flush;
    const std::optional<std::int32_t> typed = readHexNumber(keyboard);
    if (keyboard.bad()) {
        state.currentPass = 1;
        fail(message::couldNotReadAddress);
    }
    return typed.value_or(0);
}

} // namespace

int runLoader(const std::vector<std::string>& arguments, std::istream& keyboard,
              std::ostream& console, DiskInterface& disk) {
    console << "SIC/XE Linker/Loader Version " << versionText << "\n"
            << "zendrel: links and loads SIC/XE object programs\n\n";
    if (arguments.empty()) {
        console << "Usage: zendrel inputfile [inputfile [...]] [-a <address>]\n" << std::flush;
        return console ? 0 : 1;
    }
    Options options = parseOptions(arguments);

    RunState state;
    int status = 0;
    try {
        state.startAddress = options.addressGiven ? options.startAddress
                                                  : askForStartAddress(options.inputFiles, keyboard,
                                                                       console, disk, state);
        console << "Using starting address: " << std::hex
                << static_cast<std::uint32_t>(state.startAddress) << std::dec << "\n";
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
    // A console that could not take every line fails the run, though the report is written.
    console << std::flush;
    if (!console) {
        status = 1;
    }

    // Clean-up: the file names, then the sections, then the table.
    std::vector<std::string>().swap(options.inputFiles);
    state.release();
    return status;
}

} // namespace zendrel
