#include "driver/loader.hpp"

#include <cstdint>
#include <exception>
#include <ios>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "common/diagnostic.hpp"
#include "common/failure.hpp"
#include "common/hex_number.hpp"
#include "common/limits.hpp"
#include "common/messages.hpp"
#include "common/terminal_text.hpp"
#include "driver/address_text.hpp"
#include "driver/command_line_notes.hpp"
#include "driver/library_listing.hpp"
#include "driver/loader_commands.hpp"
#include "driver/options.hpp"
#include "driver/outputs.hpp"
#include "link/memory_image.hpp"
#include "link/modification.hpp"
#include "link/relocation_listing.hpp"
#include "objfile/library_loader.hpp"
#include "objfile/object_reader.hpp"
#include "objfile/run_state.hpp"
#include "report/cross_reference.hpp"
#include "report/output_file.hpp"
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

// The report may not take the place of a file it is made from: an output that is one of the
// input files, under any name, fails before anything is read (reported as pass 1, like the
// start address's own checks).
void refuseOutputAmong(const std::vector<std::string>& names, const Options& options,
                       DiskInterface& disk, RunState& state) {
    for (const std::string& name : names) {
        if (disk.isSameFile(options.outputFile, name)) {
            state.currentPass = 1;
            Failure failure(message::outputIsInput, 0, message::outputWouldReplace + name);
            failure.diagnostic.file = options.outputFile;
            throw failure;
        }
    }
}

void refuseOutputAmongInputs(const Options& options, DiskInterface& disk, RunState& state) {
    refuseOutputAmong(options.inputFiles, options, disk, state);
    // The libraries and commands files are inputs too.
    refuseOutputAmong(options.libraries, options, disk, state);
    refuseOutputAmong(options.commandFiles, options, disk, state);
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

// Writes a text from the input or the command line to `out` as a terminal may show it, piece by
// piece: no memory is needed for it.
void writeShown(std::ostream& out, std::string_view text) {
    putTerminalText(text, [&](std::string_view piece) {
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    });
}

// The slot of the error stream's words that says whether its diagnostics are coloured: set once
// a run knows, read by each diagnostic written.
int colorSlot() {
    static const int slot = std::ios_base::xalloc();
    return slot;
}

// Writes a diagnostic to the error stream and keeps it in the result.
void report(std::ostream& errors, RunResult& result, Diagnostic diagnostic) {
    errors << formatDiagnostic(diagnostic, "zendrel", errors.iword(colorSlot()) != 0);
    result.diagnostics.push_back(std::move(diagnostic));
}

Diagnostic plainError(std::string message) {
    Diagnostic diagnostic;
    diagnostic.message = std::move(message);
    return diagnostic;
}

// The runs that link nothing: the help text, the version, the usage line of a run without
// arguments, and an output option without a name. Returns whether `options` asked for one.
bool answeredWithoutLinking(const Options& options, bool noArguments, std::ostream& console,
                            std::ostream& errors, RunResult& result) {
    if (options.help || options.version) {
        if (options.help) {
            console << helpText;
        } else {
            console << "zendrel " << versionText << "\n";
        }
        console << std::flush;
        result.status = console ? 0 : 1;
        return true;
    }
    console << "SIC/XE Linker/Loader Version " << versionText << "\n"
            << "zendrel: links and loads SIC/XE object programs\n\n";
    if (noArguments) {
        console << usageLine << "\n" << std::flush;
        result.status = console ? 0 : 1;
        return true;
    }
    if (options.color != "auto" && options.color != "always" && options.color != "never") {
        report(errors, result, plainError(message::colorNeedsWhen));
        errors << std::flush;
        console << std::flush;
        result.status = 1;
        return true;
    }
    if (options.outputMissing) {
        report(errors, result, plainError(message::outputNeedsName));
        errors << std::flush;
        console << std::flush;
        result.status = 1;
        return true;
    }
    if (!options.valueMissing.empty()) {
        report(errors, result, plainError(options.valueMissing + " " + message::valueNeeded));
        errors << std::flush;
        console << std::flush;
        result.status = 1;
        return true;
    }
    return false;
}

// The start address the options give, or else the one typed at the console; announced there.
std::int32_t startAddressOf(const Options& options, std::istream& keyboard, std::ostream& console,
                            DiskInterface& disk, RunState& state) {
    const std::int32_t address =
        options.addressGiven
            ? options.startAddress
            : askForStartAddress(options.inputFiles, keyboard, console, disk, state);
    console << "Using starting address: " << std::hex << static_cast<std::uint32_t>(address)
            << std::dec << "\n";
    return address;
}

// Writes the warnings pass 1 found to the error stream, and keeps them in the result, unless
// -w silenced them; either way they are done with, so that a failure after this reports none.
void reportWarnings(const Options& options, std::ostream& errors, RunResult& result,
                    RunState& state) {
    if (options.warnings) {
        for (const Diagnostic& warning : state.warnings) {
            report(errors, result, warning);
        }
        if (state.warningsLeftOut) {
            Diagnostic leftOut =
                plainError(std::to_string(state.warningsNotKept) + " " + message::warningsLeftOut);
            leftOut.severity = Severity::Warning;
            report(errors, result, std::move(leftOut));
        }
        result.warningCount += state.warnings.size() + state.warningsNotKept;
    }
    std::vector<Diagnostic>().swap(state.warnings);
    state.warningsLeftOut = false;
    state.warningsNotKept = 0;
}

// Announces the report's file on the console, then writes the report there, and the other
// outputs beside it: every file is written whole before the first takes its place, the report
// last.
void writeReport(std::ostream& console, DiskInterface& disk, const std::string& fileName,
                 const LinkedProgram& linked, const std::vector<OutputText>& outputs) {
    console << "Writing output to \"";
    writeShown(console, fileName);
    console << "\"...\n" << std::flush;
    const std::unique_ptr<ReplacementFile> reportFile =
        prepareReportFile(disk, fileName, *linked.program, *linked.image);
    std::vector<std::unique_ptr<ReplacementFile>> files;
    for (const OutputText& output : outputs) {
        console << "Writing " << output.what << " to \"";
        writeShown(console, output.file);
        console << "\"...\n" << std::flush;
        files.push_back(
            prepareOutputFile(disk, output.file, output.make ? output.make() : output.text));
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        commitOutputFile(*files[i], outputs[i].file);
    }
    commitOutputFile(*reportFile, fileName);
}

// The console message of the failure being handled (called in a catch block); what is no
// std::exception goes on up.
const char* failureMessage() {
    try {
        throw;
    } catch (const std::exception& failure) {
        return failure.what();
    }
}

// The diagnostic of the failure being handled (called in a catch block).
Diagnostic failureDiagnostic() {
    try {
        throw;
    } catch (Failure& failure) {
        explainOptionLikeName(failure.diagnostic);
        return failure.diagnostic;
    } catch (const std::bad_alloc&) {
        return plainError(message::outOfMemory);
    } catch (const std::exception& failure) {
        return plainError(failure.what());
    }
}

// Reports the failure being handled (called in a catch block), which ended the run: the warnings
// found before it, if not reported yet, then its diagnostic on the error stream, and its message
// on the console with the pass it happened in. Whatever cannot be formatted for lack of memory is
// told by a line that needs none, so that reporting a failure never fails.
void reportFailure(std::ostream& console, std::ostream& errors, RunResult& result, RunState& state,
                   const Options& options, const std::vector<std::string>& arguments) {
    const char* message = failureMessage();
    try {
        reportWarnings(options, errors, result, state);
        Diagnostic diagnostic = failureDiagnostic();
        addCommandLineNotes(diagnostic, arguments, options, state.startAddress);
        report(errors, result, std::move(diagnostic));
    } catch (const std::bad_alloc&) {
        errors << "zendrel: error: " << message::outOfMemory << '\n';
    }
    errors << std::flush;
    // The message may carry a name from the input: shown as any such text is, piece by piece,
    // which needs no memory.
    console << "Error: ";
    writeShown(console, message);
    console << " (Pass " << state.currentPass << ")\n";
    result.status = 1;
}

// The libraries of the options, then the loader commands of each commands file, read in order
// (reported as pass 1, which they are an input of).
LinkRequests linkRequests(const Options& options, DiskInterface& disk, RunState& state) {
    LinkRequests requests;
    requests.libraries = options.libraries;
    for (const std::string& file : options.commandFiles) {
        state.currentPass = 1;
        readLoaderCommandFile(disk, file, requests);
    }
    // The libraries the commands name may not be the output either.
    std::vector<std::string> named(requests.libraries.begin() +
                                       static_cast<std::ptrdiff_t>(options.libraries.size()),
                                   requests.libraries.end());
    for (const LinkRequests::Include& include : requests.includes) {
        named.push_back(include.library);
    }
    refuseOutputAmong(named, options, disk, state);
    return requests;
}

// Pass 2; a symbol that stays unresolved names the libraries searched for it.
AppliedRecords linkWithLibraries(RunState& state, const LibraryLoad& libraries) {
    try {
        return linkSections(state);
    } catch (Failure& failure) {
        noteLibrariesSearched(failure, libraries);
        throw;
    }
}

} // namespace

RunResult runLoader(const std::vector<std::string>& arguments, std::istream& keyboard,
                    std::ostream& console, DiskInterface& disk, std::ostream& errors,
                    bool colorByDefault) {
    RunResult result;
    Options options = parseOptions(arguments);
    // What the console shows, for the JSON document, which holds it.
    std::string consoleShown;
    const ConsoleCopy copying(console, consoleShown, options.jsonFile.has_value());
    errors.iword(colorSlot()) =
        options.color == "always" || (options.color == "auto" && colorByDefault) ? 1 : 0;
    if (answeredWithoutLinking(options, arguments.empty(), console, errors, result)) {
        return result;
    }
    auto program = std::make_unique<RunState>();
    RunState& state = *program;
    try {
        for (const std::string& text : options.addressTexts) {
            if (auto warning = checkAddressText(text)) {
                state.warnings.push_back(std::move(*warning));
            }
        }
        refuseOutputAmongInputs(options, disk, state);
        refuseUnwritableOutputs(options, disk, state);
        state.startAddress = startAddressOf(options, keyboard, console, disk, state);
        const LinkRequests requests = linkRequests(options, disk, state);
        readObjectFiles(state, disk, options.inputFiles, maximumInputText,
                        requests.deletedNames()); // pass 1
        const LibraryLoad libraries = loadLibraries(state, disk, requests);
        AppliedRecords applied = linkWithLibraries(state, libraries); // pass 2
        std::unique_ptr<MemoryImage> image =
            buildMemoryImage(state.SectionList, state.startAddress);
        // Everything that may still fail is done before the report takes the earlier one's
        // place: the warnings are written, and the listing needs nothing more.
        reportWarnings(options, errors, result, state);
        const std::string listings =
            (options.whyLoaded ? whyLoadedListing(state, libraries) : std::string()) +
            symbolTrace(state, applied, options.traceSymbols);
        if (options.fatalWarnings && result.warningCount > 0) {
            fail(message::fatalWarnings, 0, "the run had warnings, so it writes no report");
        }
        result.linked = LinkedProgram{std::move(program), std::move(image), std::move(applied)};
        std::vector<OutputText> outputs = buildOutputs(options, *result.linked);
        // What the console shows after the relocation listing: the library listings, then the
        // cross-reference table.
        const std::string closing =
            listings +
            (options.crossReference ? buildCrossReference(state, result.linked->applied) : "");
        if (options.jsonFile) {
            outputs.push_back({"JSON document", *options.jsonFile, {}, [&] {
                                   return runJson(result, options, consoleShown, closing);
                               }});
        }
        writeReport(console, disk, options.outputFile, *result.linked, outputs);
        // The report is in place: from here on nothing may fail.
        result.reportFile = options.outputFile;
        if (options.listRelocations) {
            writeRelocationListing(console, state, result.linked->applied);
        }
        console << closing << "Done.\n";
    } catch (...) {
        reportFailure(console, errors, result, state, options, arguments);
    }
    // The closing count, as compilers give it.
    if (result.warningCount > 0) {
        errors << result.warningCount << (result.warningCount == 1 ? " warning\n" : " warnings\n")
               << std::flush;
    }
    // A console that could not take every line fails the run, though the report is written.
    console << std::flush;
    if (!console) {
        result.status = 1;
    }
    return result;
}

} // namespace zendrel
