#include "driver/loader.hpp"

#include <cstdint>
#include <exception>
#include <ios>
#include <new>
#include <optional>
#include <sstream>

#include "common/diagnostic.hpp"
#include "common/failure.hpp"
#include "common/hex_number.hpp"
#include "common/messages.hpp"
#include "driver/options.hpp"
#include "link/memory_image.hpp"
#include "link/modification.hpp"
#include "objfile/object_locator.hpp"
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
            Failure failure(message::inputIsStandardInput);
            failure.diagnostic.file = name;
            throw failure;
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

// A name that looks like an option but was read as a file: say so when no such file exists.
void explainOptionLikeName(Diagnostic& diagnostic) {
    const std::string noSuchFile = "No such file or directory";
    const std::string& text = diagnostic.message;
    if (diagnostic.file.size() > 1 && diagnostic.file[0] == '-' &&
        text.size() >= noSuchFile.size() &&
        text.compare(text.size() - noSuchFile.size(), noSuchFile.size(), noSuchFile) == 0) {
        diagnostic.message.replace(text.size() - noSuchFile.size(), noSuchFile.size(),
                                   message::optionTakenAsFile);
    }
}

void printWarnings(std::ostream& errors, const RunState& state) {
    for (const Diagnostic& warning : state.warnings) {
        errors << formatDiagnostic(warning);
    }
    if (state.warningsLeftOut) {
        errors << formatDiagnostic(
            Diagnostic{Severity::Warning, {}, 0, 0, message::warningsLeftOut, {}, {}});
    }
}

} // namespace

int runLoader(const std::vector<std::string>& arguments, std::istream& keyboard,
              std::ostream& console, DiskInterface& disk) {
    std::ostringstream discarded;
    return runLoader(arguments, keyboard, console, disk, discarded);
}

int runLoader(const std::vector<std::string>& arguments, std::istream& keyboard,
              std::ostream& console, DiskInterface& disk, std::ostream& errors) {
    Options options = parseOptions(arguments);
    if (options.help || options.version) {
        if (options.help) {
            console << helpText;
        } else {
            console << "zendrel " << versionText << "\n";
        }
        console << std::flush;
        return console ? 0 : 1;
    }
    console << "SIC/XE Linker/Loader Version " << versionText << "\n"
            << "zendrel: links and loads SIC/XE object programs\n\n";
    if (arguments.empty()) {
        console << usageLine << "\n" << std::flush;
        return console ? 0 : 1;
    }
    if (options.outputMissing) {
        Diagnostic diagnostic;
        diagnostic.message = message::outputNeedsName;
        errors << formatDiagnostic(diagnostic) << std::flush;
        console << std::flush;
        return 1;
    }

    RunState state;
    int status = 0;
    try {
        state.startAddress = options.addressGiven ? options.startAddress
                                                  : askForStartAddress(options.inputFiles, keyboard,
                                                                       console, disk, state);
        console << "Using starting address: " << std::hex
                << static_cast<std::uint32_t>(state.startAddress) << std::dec << "\n";
        state.keepModificationLines = options.listRelocations;
        state.keepWarnings = options.warnings;
        std::vector<AppliedModification> applied;
        readObjectFiles(state, disk, options.inputFiles);                  // pass 1
        linkSections(state, options.listRelocations ? &applied : nullptr); // pass 2 from here on
        const std::unique_ptr<MemoryImage> image =
            buildMemoryImage(state.SectionList, state.startAddress);
        writeReportFile(console, disk, options.outputFile, state, *image);
        for (const AppliedModification& record : applied) {
            console << relocationLine(record, options.inputFiles[record.section->file]) << "\n";
        }
        printWarnings(errors, state);
        console << "Done.\n";
    } catch (Failure& failure) {
        // The warnings found before it, then the failure itself, on standard error.
        printWarnings(errors, state);
        locateFailure(failure, disk, options.inputFiles);
        explainOptionLikeName(failure.diagnostic);
        errors << formatDiagnostic(failure.diagnostic) << std::flush;
        console << "Error: " << failure.what() << " (Pass " << state.currentPass << ")\n";
        status = 1;
    } catch (const std::bad_alloc& failure) {
        errors << formatDiagnostic(
                      Diagnostic{Severity::Error, {}, 0, 0, message::outOfMemory, {}, {}})
               << std::flush;
        console << "Error: " << failure.what() << " (Pass " << state.currentPass << ")\n";
        status = 1;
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
