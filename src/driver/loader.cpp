#include "driver/loader.hpp"

#include <cstdint>
#include <exception>
#include <ios>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "common/diagnostic.hpp"
#include "common/diagnostic_engine.hpp"
#include "common/failure.hpp"
#include "common/hex_number.hpp"
#include "common/limits.hpp"
#include "common/messages.hpp"
#include "common/terminal_text.hpp"
#include "driver/address_text.hpp"
#include "driver/command_line_notes.hpp"
#include "driver/library_listing.hpp"
#include "driver/options.hpp"
#include "driver/outputs.hpp"
#include "driver/program_run.hpp"
#include "driver/response_files.hpp"
#include "driver/search_path.hpp"
#include "link/memory_image.hpp"
#include "link/modification.hpp"
#include "link/relocation_listing.hpp"
#include "objfile/library_loader.hpp"
#include "objfile/library_path.hpp"
#include "objfile/loader_commands.hpp"
#include "objfile/object_reader.hpp"
#include "objfile/run_state.hpp"
#include "report/cross_reference.hpp"
#include "report/output_file.hpp"
#include "report/report_file.hpp"
#include "zendrel/version.hpp"

namespace zendrel {

namespace {

// Raises "Input file is standard input; give the starting address with -a" for the first of
// `reads` that is standard input (reported as pass 1).
void refuseStandardInput(const std::vector<std::string>& reads, DiskInterface& disk,
                         RunState& state) {
    for (const std::string& name : reads) {
        if (disk.isStandardInput(name)) {
            state.currentPass = 1;
            Failure failure(message::inputIsStandardInput);
            failure.diagnostic.file = name;
            throw failure;
        }
    }
}

// The line typed at the prompt: the white space before it (blank lines too) skipped, then the
// rest of the line, of which the first 4096 bytes are kept.
std::string typedLine(std::istream& keyboard) {
    constexpr auto end = std::char_traits<char>::eof();
    int c = keyboard.peek();
    while (c != end &&
           (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r')) {
        keyboard.get();
        c = keyboard.peek();
    }
    std::string line;
    while ((c = keyboard.get()) != end && c != '\n') {
        if (line.size() < 4096) {
            line.push_back(static_cast<char>(c));
        }
    }
    return line;
}

// Asks at the console; no number (or the end of input) leaves the address at 0, and a line that
// is not wholly a hex number is read as the address option's value is, with the same warning. A
// file the run reads (an input file, a library, a commands file) that is standard input itself
// is refused first, since the prompt would read the file's start (or the file what was typed); a
// keyboard that cannot be read is a failure, not "no number". Both are reported as pass 1, which
// the start address is the first input of.
std::int32_t askForStartAddress(const std::vector<std::string>& reads, std::istream& keyboard,
                                std::ostream& console, DiskInterface& disk, RunState& state) {
    refuseStandardInput(reads, disk, state);
    console << "Starting address not given. Please Specify (in hex): " << std::flush;
    const std::string typed = typedLine(keyboard);
    if (keyboard.bad()) {
        state.currentPass = 1;
        fail(message::couldNotReadAddress);
    }
    if (!typed.empty()) {
        if (auto warning = checkAddressText(typed, AddressSource::Prompt)) {
            state.warnings.push_back(std::move(*warning));
        }
    }
    return parseHexNumber(typed).value_or(0);
}

// A name that looks like an option but was read as an input file: say so when no such file
// exists.
void explainOptionLikeName(Diagnostic& diagnostic) {
    if (diagnostic.kind == DiagnosticKind::InputFileMissing && diagnostic.file.size() > 1 &&
        diagnostic.file[0] == '-') {
        const std::string_view couldNotRead = message::couldNotRead;
        diagnostic.message = std::string(couldNotRead.substr(0, couldNotRead.size() - 1)) + ": " +
                             message::optionTakenAsFile;
    }
}

// Writes a text from the input or the command line to `out` as a terminal may show it, piece by
// piece: no memory is needed for it.
void writeShown(std::ostream& out, std::string_view text) {
    putTerminalText(text, [&](std::string_view piece) {
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    });
}

Diagnostic plainError(std::string message) {
    Diagnostic diagnostic;
    diagnostic.message = std::move(message);
    return diagnostic;
}

// Reports each input name that looks like an option, when no file has that name, as an unknown
// option; returns whether there was one.
bool reportUnknownOptions(const Options& options, DiskInterface& disk,
                          DiagnosticEngine& diagnostics) {
    bool unknown = false;
    for (const std::size_t place : options.optionLikeInputs) {
        const std::string& name = options.inputFiles[place];
        if (disk.identityOf(name).exists) {
            continue;
        }
        std::string text = message::unknownOption + quotedArgument(name);
        const std::string close = closestOptionName(name);
        if (!close.empty()) {
            text += "; did you mean " + quotedArgument(close) + "?";
        }
        diagnostics.report(plainError(std::move(text)));
        unknown = true;
    }
    return unknown;
}

// The runs that link nothing: the help text, the version, the usage line of a run without
// arguments, and a command line that cannot be read (a response file that cannot be expanded,
// an unknown option, an option without its value). Returns whether `options` asked for one.
// `chatter` takes the banner and the usage line: nothing under -q.
bool answeredWithoutLinking(const Options& options, const ExpandedArguments& expanded,
                            std::ostream& console, std::ostream& chatter, std::ostream& errors,
                            DiskInterface& disk, DiagnosticEngine& diagnostics, RunResult& result) {
    const auto refused = [&] {
        errors << std::flush;
        console << std::flush;
        result.status = 1;
        return true;
    };
    if ((options.help || options.version) && !expanded.failure) {
        if (options.help) {
            console << helpText();
        } else {
            console << "zendrel " << versionText << "\n";
        }
        console << std::flush;
        result.status = console ? 0 : 1;
        return true;
    }
    chatter << "SIC/XE Linker/Loader Version " << versionText << "\n"
            << "zendrel: links and loads SIC/XE object programs\n\n";
    if (expanded.failure) {
        diagnostics.report(*expanded.failure);
        return refused();
    }
    if (expanded.arguments.empty()) {
        console << usageLine << "\n" << std::flush;
        result.status = console ? 0 : 1;
        return true;
    }
    if (reportUnknownOptions(options, disk, diagnostics)) {
        chatter << usageLine << "\n";
        return refused();
    }
    if (!colorWhenNamed(options.color)) {
        diagnostics.report(plainError(message::colorNeedsWhen));
        return refused();
    }
    if (!options.valueMissing.empty()) {
        diagnostics.report(plainError(options.valueMissing + " " + message::valueNeeded));
        return refused();
    }
    if (!options.runOptionError.empty()) {
        diagnostics.report(plainError(options.runOptionError));
        return refused();
    }
    return false;
}

// The warnings the command line earns before anything is read: an address option's value that
// is not wholly a number, a name to trace that no record can give, options that do nothing in
// this run.
void checkCommandLine(const Options& options, RunState& state) {
    for (const std::string& text : options.addressTexts) {
        if (auto warning = checkAddressText(text)) {
            state.warnings.push_back(std::move(*warning));
        }
    }
    const auto warn = [&](std::string text) {
        Diagnostic warning;
        warning.severity = Severity::Warning;
        warning.message = std::move(text);
        state.warnings.push_back(std::move(warning));
    };
    for (const std::string& name : options.traceSymbols) {
        if (name.size() > 6) {
            warn("the name " + quotedArgument(name) + message::traceNameTooLong);
        }
    }
    if (!options.run) {
        for (const std::string& option : options.runOptionsGiven) {
            warn(option + message::runOptionWithoutRun);
        }
    }
    if (!options.objectFile && !options.relocatableFile) {
        if (options.programName) {
            warn(std::string("--program-name") + message::needsEmittedProgram);
        }
        if (options.crlf) {
            warn(std::string("--crlf") + message::needsEmittedProgram);
        }
    }
}

// The files the options name to be read: the input files, the libraries, the commands files,
// and with --run the input devices' files.
std::vector<std::string> filesRead(const Options& options) {
    std::vector<std::string> names = options.inputFiles;
    names.insert(names.end(), options.libraries.begin(), options.libraries.end());
    names.insert(names.end(), options.commandFiles.begin(), options.commandFiles.end());
    if (options.run) {
        for (const DeviceFile& device : options.inputDevices) {
            if (device.file != "-") {
                names.push_back(device.file);
            }
        }
    }
    return names;
}

// Without -a, an input device on standard input would take what the prompt reads: refused as an
// input file there is (reported as pass 1).
void refuseInputDeviceOnStandardInput(const Options& options, RunState& state) {
    if (!options.run || options.addressGiven) {
        return;
    }
    for (const DeviceFile& device : options.inputDevices) {
        if (device.file == "-") {
            state.currentPass = 1;
            Failure failure(message::inputIsStandardInput);
            failure.diagnostic.file = "-";
            throw failure;
        }
    }
}

// The start address the options give, or else the one typed at the console (the prompt asked
// there even under -q, which would otherwise wait unseen); announced on `chatter`.
std::int32_t startAddressOf(const Options& options, std::istream& keyboard, std::ostream& console,
                            std::ostream& chatter, DiskInterface& disk, RunState& state) {
    const std::int32_t address =
        options.addressGiven
            ? options.startAddress
            : askForStartAddress(filesRead(options), keyboard, console, disk, state);
    chatter << "Using starting address: " << std::hex << static_cast<std::uint32_t>(address)
            << std::dec << "\n";
    return address;
}

// Announces the report's file on the console, and the other outputs beside it, then writes
// them all as one (commitOutputFiles): every file that replaces another written and on disk
// before those written where they stand (a device, a FIFO, standard output), which cannot be
// undone, and the first put in place only once every one is written.
void writeReport(std::ostream& console, DiskInterface& disk, const std::string& fileName,
                 const LinkedProgram& linked, const std::vector<OutputText>& outputs) {
    console << "Writing output to \"";
    writeShown(console, fileName);
    console << "\"...\n" << std::flush;
    std::vector<PendingOutput> files;
    files.push_back({fileName, prepareOutputFile(disk, fileName), [&](ReplacementFile& file) {
                         writeReportText(file, *linked.program, *linked.image);
                     }});
    for (const OutputText& output : outputs) {
        console << "Writing " << output.what << " to \"";
        writeShown(console, output.file);
        console << "\"...\n" << std::flush;
        files.push_back(
            {output.file, prepareOutputFile(disk, output.file), [&output](ReplacementFile& file) {
                 file.write(output.make ? output.make() : output.text);
             }});
    }
    commitOutputFiles(disk, files);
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

// The errors the failure being handled carries beside its own (called in a catch block): every
// further unresolved name of pass 2.
std::vector<Diagnostic> furtherDiagnostics() {
    try {
        throw;
    } catch (Failure& failure) {
        return std::move(failure.further);
    } catch (...) {
        return {};
    }
}

// Reports the failure being handled (called in a catch block), which ended the run: the warnings
// found before it, if not reported yet, then its diagnostic on the error stream, and its message
// on the console with the pass it happened in. Whatever cannot be formatted for lack of memory is
// told by a line that needs none, so that reporting a failure never fails.
void reportFailure(std::ostream& console, std::ostream& errors, DiagnosticEngine& diagnostics,
                   RunResult& result, RunState& state, const Options& options) {
    const char* message = failureMessage();
    try {
        diagnostics.reportWarnings(state.warnings);
        Diagnostic diagnostic = failureDiagnostic();
        diagnostic.pass = static_cast<std::uint8_t>(state.currentPass);
        addCommandLineNotes(diagnostic, options, state.startAddress);
        diagnostics.report(std::move(diagnostic));
        for (Diagnostic& further : furtherDiagnostics()) {
            further.pass = static_cast<std::uint8_t>(state.currentPass);
            diagnostics.report(std::move(further));
        }
    } catch (const std::bad_alloc&) {
        diagnostics.reportOutOfMemory();
    }
    errors << std::flush;
    // The message may carry a name from the input: shown as any such text is, piece by piece,
    // which needs no memory.
    console << "Error: ";
    writeShown(console, message);
    if (state.currentPass == runPass) {
        console << " (Run)\n";
    } else {
        console << " (Pass " << state.currentPass << ")\n";
    }
    result.status = 1;
}

// The libraries of the options (as found), then the loader commands of each commands file, read in
// order (reported as pass 1, which they are an input of). The libraries the commands name are files
// the run reads too: no output may be one of them, and without -a none may be standard input.
// A commands file that fails leaves the outputs checked against the files named before it.
LinkRequests linkRequests(const Options& options, const LibrarySearchPath& searchPath,
                          DiskInterface& disk, RunState& state, std::vector<OutputEntry>& outputs) {
    LinkRequests requests;
    requests.libraries = options.libraries;
    requests.searchPath = searchPath;
    const auto named = [&] {
        std::vector<std::string> names(requests.libraries.begin() +
                                           static_cast<std::ptrdiff_t>(options.libraries.size()),
                                       requests.libraries.end());
        // Each library an INCLUDE names, once (100,000 INCLUDE commands may name one library).
        std::unordered_set<std::string> included;
        for (const CommandPlace include : requests.includes) {
            std::string library = includedLibraryFile(state, requests, include);
            if (included.insert(library).second) {
                names.push_back(std::move(library));
            }
        }
        return names;
    };
    try {
        for (const std::string& file : options.commandFiles) {
            state.currentPass = 1;
            const std::size_t libraries = requests.libraries.size();
            const std::size_t includes = requests.includes.size();
            readLoaderCommandFile(state, disk, file, requests);
            // Each library the file names, looked for beside it first.
            findCommandLibraries(state, disk, requests, libraries, includes);
        }
    } catch (...) {
        refuseOutputsAmong(outputs, named(), disk, state, false);
        throw;
    }
    const std::vector<std::string> libraries = named();
    refuseOutputsAmong(outputs, libraries, disk, state);
    if (!options.addressGiven) {
        refuseStandardInput(libraries, disk, state);
    }
    return requests;
}

// Writes the document of the run that failed to the JSON entry's file, unless that file is the
// one the failure is about, or one the run may not write (an input, another output's, or not yet
// checked against every file the run reads). Its own failure is told on standard error.
void writeFailedRunJson(const OutputEntry* json, bool checked, RunResult& result,
                        std::string_view console, DiskInterface& disk, std::ostream& errors,
                        DiagnosticEngine& diagnostics) {
    if (json == nullptr || !checked || json->refused ||
        (!result.diagnostics.empty() && result.diagnostics.back().file == json->file)) {
        return;
    }
    try {
        const std::unique_ptr<ReplacementFile> file =
            prepareOutputFile(disk, json->file, failedRunJson(result, console));
        commitOutputFile(*file, json->file);
    } catch (...) {
        diagnostics.report(failureDiagnostic());
        errors << std::flush;
    }
}

// The run of the linked program (--run), after the link's outputs are committed: the program
// run (its devices' and trace's files prepared, then written as it goes), the end lines, then
// the run's files committed with the JSON document, which tells the run, whether it succeeded
// or failed; last "Done." (on `chatter`: nothing under -q) or, for a failed run, its diagnostic
// and Error line. A file that cannot be made or written raises its failure as the run's.
void runStage(const Options& options, RunResult& result, RunInputs& inputs, DiskInterface& disk,
              const RunStreams& streams, std::ostream& chatter, DiagnosticEngine& diagnostics,
              std::ostream& errors, const std::string& consoleShown) {
    LinkedProgram& linked = *result.linked;
    RunState& state = *linked.program;
    state.currentPass = runPass;
    std::vector<PendingOutput> files;
    result.run = runProgram(options, state, *linked.image, inputs, disk, streams, files);
    const RunOutcome& outcome = result.run->outcome;
    const bool succeeded = isSuccess(outcome.end);
    std::string last = "Done.\n";
    if (!succeeded) {
        const std::string message = runFailureMessage(outcome);
        Failure failure(message, 0, runLocation(outcome.address, state, *linked.image));
        failure.diagnostic.pass = static_cast<std::uint8_t>(runPass);
        diagnostics.report(std::move(failure.diagnostic));
        errors << std::flush;
        result.status = 1;
        last = "Error: " + message + " (Run)\n";
    }
    // What the document's console ends with: the last line as shown.
    const std::string shownLast = succeeded && options.quiet ? std::string() : last;
    if (options.jsonFile) {
        result.warningCount = diagnostics.warningCount();
        files.push_back({*options.jsonFile, prepareOutputFile(disk, *options.jsonFile),
                         [&](ReplacementFile& file) {
                             file.write(runJson(result, options, consoleShown, shownLast, true));
                         }});
    }
    commitOutputFiles(disk, files);
    (succeeded ? chatter : streams.console) << last;
}

} // namespace

RunResult runLoader(const std::vector<std::string>& arguments, std::istream& keyboard,
                    std::ostream& terminal, DiskInterface& disk, std::ostream& errors,
                    const TerminalEnvironment& environment, std::string_view libraryPath) {
    RunResult result;
    const ExpandedArguments expanded = expandResponseFiles(arguments, disk);
    Options options = parseOptions(expanded.arguments);
    std::vector<OutputEntry> outputs = outputList(options, disk);
    // An output on standard output comes alone there, whole: the console's lines go to standard
    // error then (through a stream of their own, so that the JSON document's copy of them holds
    // no diagnostic).
    std::ostream consoleOnErrors(errors.rdbuf());
    std::ostream& console = writesStandardOutput(outputs) ? consoleOnErrors : terminal;
    // What the console shows, for the JSON document, which holds it.
    std::string consoleShown;
    const ConsoleCopy copying(console, consoleShown, options.jsonFile.has_value());
    DiagnosticEngine diagnostics(
        errors, result.diagnostics,
        {options.warnings, options.fatalWarnings,
         diagnosticsInColor(colorWhenNamed(options.color).value_or(ColorWhen::Auto), environment)});
    // What the console says when all goes well: nothing under -q.
    std::ostream silent(nullptr);
    std::ostream& chatter = options.quiet ? silent : console;
    if (answeredWithoutLinking(options, expanded, console, chatter, errors, disk, diagnostics,
                               result)) {
        return result;
    }
    auto program = std::make_unique<RunState>();
    RunState& state = *program;
    // Whether the outputs were checked against every file the run reads (those its commands
    // files name once they are read): only then may a failed run's JSON document be written.
    bool outputsChecked = false;
    try {
        checkCommandLine(options, state);
        // The -l libraries, each under the name it is found under: what the outputs are checked
        // against, what is read and what the listings show.
        const LibrarySearchPath searchPath = librarySearchPath(options, libraryPath);
        for (std::string& library : options.libraries) {
            library = findLibrary(disk, library, {}, searchPath);
        }
        // (The check marks every output it refuses before it raises the first.)
        outputsChecked = options.commandFiles.empty();
        refuseOutputsAmong(outputs, filesRead(options), disk, state);
        refuseProgramName(options, state);
        refuseRunOnStandardOutput(outputs, options, state);
        refuseInputDeviceOnStandardInput(options, state);
        state.startAddress = startAddressOf(options, keyboard, console, chatter, disk, state);
        outputsChecked = true; // a commands file that fails leaves the files named before it
        const LinkRequests requests = linkRequests(options, searchPath, disk, state, outputs);
        state.nameCommands = NameCommands(state, requests); // applied by pass 1, as names are read
        state.indexInputs = !requests.empty();              // for the library step
        state.keepInputIndex = !requests.libraries.empty() || !requests.includes.empty();
        state.inputsFound = CommandsFound(state.nameCommands);
        // The run's input devices, read whole before the link.
        RunInputs runInputs =
            options.run ? readRunInputs(options, disk, keyboard, state) : RunInputs{};
        readObjectFiles(state, disk, options.inputFiles); // pass 1
        const LibraryLoad libraries = loadLibraries(state, disk, requests);
        AppliedRecords applied = linkSections(state, libraries); // pass 2
        std::unique_ptr<MemoryImage> image =
            buildMemoryImage(state.SectionList, state.startAddress);
        // Everything that may still fail is done before the report takes the earlier one's
        // place: the warnings are written, and the listing needs nothing more.
        diagnostics.reportWarnings(state.warnings);
        result.warningCount = diagnostics.warningCount();
        // What the console shows after the relocation listing: the library listings, then the
        // cross-reference table.
        std::string closing = closingListings(outputs, options, state, applied, libraries);
        if (diagnostics.warningsFail()) {
            fail(message::fatalWarnings, 0, "the run had warnings, so it writes no report");
        }
        result.linked = LinkedProgram{std::move(program), std::move(image), std::move(applied)};
        std::vector<OutputText> files = buildOutputs(options, *result.linked);
        if (options.disassemble && !options.run) {
            // The last listing; with --run it follows the run, its executed instructions marked.
            std::ostringstream disassembly;
            writeSectionsDisassembled(disassembly, *result.linked->program, *result.linked->image);
            closing += disassembly.str();
        }
        if (options.jsonFile && !options.run) {
            // Made last, once every other file is written whole: what it tells of the run is
            // then all that can still change, and a run that fails after it replaces it.
            files.push_back({"JSON document", *options.jsonFile, {}, [&] {
                                 return runJson(result, options, consoleShown, closing);
                             }});
        }
        writeReport(chatter, disk, options.outputFile, *result.linked, files);
        // The report is in place: from here on nothing may fail.
        result.reportFile = options.outputFile;
        if (options.listRelocations) {
            writeRelocationListing(console, state, result.linked->applied);
        }
        console << closing;
        if (options.run) {
            runStage(options, result, runInputs, disk,
                     {console, terminal, environment.outputIsTerminal}, chatter, diagnostics,
                     errors, consoleShown);
        } else {
            chatter << "Done.\n";
        }
    } catch (...) {
        reportFailure(console, errors, diagnostics, result, state, options);
        console << std::flush;
        result.warningCount = diagnostics.warningCount();
        writeFailedRunJson(findOutput(outputs, OutputKind::Json), outputsChecked, result,
                           consoleShown, disk, errors, diagnostics);
    }
    // The closing count, as compilers give it.
    result.warningCount = diagnostics.warningCount();
    diagnostics.writeSummary();
    errors << std::flush;
    // A console that could not take every line fails the run, though the report is written.
    console << std::flush;
    if (!console) {
        result.status = 1;
    }
    return result;
}

} // namespace zendrel
