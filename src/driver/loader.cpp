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
#include "common/messages.hpp"
#include "common/terminal_text.hpp"
#include "driver/options.hpp"
#include "link/memory_image.hpp"
#include "link/modification.hpp"
#include "link/relocation_listing.hpp"
#include "objfile/object_reader.hpp"
#include "objfile/run_state.hpp"
#include "report/load_map.hpp"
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
void refuseOutputAmongInputs(const Options& options, DiskInterface& disk, RunState& state) {
    for (const std::string& name : options.inputFiles) {
        if (disk.isSameFile(options.outputFile, name)) {
            state.currentPass = 1;
            Failure failure(message::outputIsInput, 0, message::outputWouldReplace + name);
            failure.diagnostic.file = options.outputFile;
            throw failure;
        }
    }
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

// Writes a diagnostic to the error stream and keeps it in the result.
void report(std::ostream& errors, RunResult& result, Diagnostic diagnostic) {
    errors << formatDiagnostic(diagnostic);
    result.diagnostics.push_back(std::move(diagnostic));
}

void reportWarnings(std::ostream& errors, RunResult& result, const RunState& state) {
    for (const Diagnostic& warning : state.warnings) {
        report(errors, result, warning);
    }
    if (state.warningsLeftOut) {
        report(errors, result,
               Diagnostic{Severity::Warning, {}, 0, 0, message::warningsLeftOut, {}, 0, false, {}});
    }
}

// Reports the failure that ended the run: the warnings found before it (unless `warned`: they
// were reported already), then its diagnostic (`diagnostic`, or the lack of memory when null) on
// the error stream, and its message on the console with the pass it happened in. Whatever cannot be
// formatted for lack of memory is told by a line that needs none, so that reporting a failure
// never fails.
void reportFailure(std::ostream& console, std::ostream& errors, RunResult& result,
                   const RunState& state, bool warned, const Diagnostic* diagnostic,
                   const char* message) {
    try {
        if (!warned) {
            reportWarnings(errors, result, state);
        }
        if (diagnostic != nullptr) {
            report(errors, result, *diagnostic);
        } else {
            Diagnostic outOfMemory;
            outOfMemory.message = message::outOfMemory;
            report(errors, result, std::move(outOfMemory));
        }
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

// What a linked run leaves for a caller that shows it: the load map's rows, each section's
// reserved runs as the image holds them, and the records applied.
void keepDetails(RunResult& result, const RunState& state, const MemoryImage& image,
                 const std::vector<AppliedModification>& applied,
                 const std::vector<std::string>& inputFiles) {
    result.startAddress = state.startAddress;
    result.executionAddress = state.executionAddress;
    visitLoadMap(
        state.SectionList, state.ExternalSymbolTable,
        [&](std::size_t s) {
            const ControlSection& section = *state.SectionList[s];
            LoadedSection loaded{std::string(section.name.view()),
                                 inputFiles[section.file],
                                 section.loadAddress,
                                 section.length,
                                 {}};
            const std::int64_t end = std::int64_t{section.loadAddress} + section.length;
            for (std::int64_t address = section.loadAddress; address < end; ++address) {
                if (image.stateAt(address) != ByteState::Reserved) {
                    continue;
                }
                const auto at = static_cast<std::int32_t>(address);
                if (!loaded.reserved.empty() && loaded.reserved.back().second == at) {
                    ++loaded.reserved.back().second;
                } else {
                    loaded.reserved.emplace_back(at, at + 1);
                }
            }
            result.sections.push_back(std::move(loaded));
        },
        [&](const SymbolEntry& entry) {
            result.symbols.push_back(
                {std::string(entry.name.view()), result.sections.size() - 1, entry.value});
        });
    // The records come section by section, in list order (linkSections applies them so).
    std::size_t section = 0;
    for (const AppliedModification& record : applied) {
        while (state.SectionList[section].get() != record.section) {
            ++section;
        }
        const std::string& file = inputFiles[record.section->file];
        result.relocations.push_back({section, file, record.line, record.address, record.halfBytes,
                                      record.add ? '+' : '-',
                                      std::string(record.symbol.name.view()), record.symbol.value,
                                      record.before, record.after, relocationLine(record, file)});
    }
}

} // namespace

RunResult runLoader(const std::vector<std::string>& arguments, std::istream& keyboard,
                    std::ostream& console, DiskInterface& disk, std::ostream& errors,
                    RunDetails details) {
    RunResult result;
    Options options = parseOptions(arguments);
    if (options.help || options.version) {
        if (options.help) {
            console << helpText;
        } else {
            console << "zendrel " << versionText << "\n";
        }
        console << std::flush;
        result.status = console ? 0 : 1;
        return result;
    }
    console << "SIC/XE Linker/Loader Version " << versionText << "\n"
            << "zendrel: links and loads SIC/XE object programs\n\n";
    if (arguments.empty()) {
        console << usageLine << "\n" << std::flush;
        result.status = console ? 0 : 1;
        return result;
    }
    if (options.outputMissing) {
        Diagnostic diagnostic;
        diagnostic.message = message::outputNeedsName;
        report(errors, result, std::move(diagnostic));
        errors << std::flush;
        console << std::flush;
        result.status = 1;
        return result;
    }

    RunState state;
    const bool keep = details == RunDetails::Keep;
    bool warned = false;
    try {
        refuseOutputAmongInputs(options, disk, state);
        state.startAddress = options.addressGiven ? options.startAddress
                                                  : askForStartAddress(options.inputFiles, keyboard,
                                                                       console, disk, state);
        console << "Using starting address: " << std::hex
                << static_cast<std::uint32_t>(state.startAddress) << std::dec << "\n";
        state.keepWarnings = options.warnings;
        readObjectFiles(state, disk, options.inputFiles); // pass 1
        // Pass 2 from here on. The records applied go to the listing, as its text, and to the
        // page, as data.
        RelocationListing listing(state);
        std::vector<AppliedModification> applied;
        AppliedSink sink;
        if (options.listRelocations || keep) {
            sink = [&](const AppliedModification& record) {
                if (options.listRelocations) {
                    listing.add(record);
                }
                if (keep) {
                    applied.push_back(record);
                }
            };
        }
        linkSections(state, sink);
        const std::unique_ptr<MemoryImage> image =
            buildMemoryImage(state.SectionList, state.startAddress);
        // Everything that may still fail is done before the report takes the earlier one's
        // place: the warnings are written, the listing and the page's details made ready.
        reportWarnings(errors, result, state);
        warned = true;
        if (keep) {
            keepDetails(result, state, *image, applied, options.inputFiles);
            std::vector<AppliedModification>().swap(applied);
        }
        std::string reportFile = options.outputFile;
        std::string reportText;
        console << "Writing output to \"";
        writeShown(console, options.outputFile);
        console << "\"...\n" << std::flush;
        writeReportFile(disk, options.outputFile, state, *image, keep ? &reportText : nullptr);
        // The report is in place: from here on nothing may fail.
        result.reportFile = std::move(reportFile);
        if (keep) {
            result.report = std::move(reportText);
        }
        if (options.listRelocations) {
            listing.write(console, state, options.inputFiles);
        }
        console << "Done.\n";
    } catch (Failure& failure) {
        explainOptionLikeName(failure.diagnostic);
        reportFailure(console, errors, result, state, warned, &failure.diagnostic, failure.what());
    } catch (const std::bad_alloc& failure) {
        reportFailure(console, errors, result, state, warned, nullptr, failure.what());
    } catch (const std::exception& failure) {
        Diagnostic diagnostic;
        diagnostic.message = failure.what();
        reportFailure(console, errors, result, state, warned, &diagnostic, failure.what());
    }
    // A console that could not take every line fails the run, though the report is written.
    console << std::flush;
    if (!console) {
        result.status = 1;
    }

    // Clean-up: the file names, then the sections, then the table.
    std::vector<std::string>().swap(options.inputFiles);
    state.release();
    return result;
}

} // namespace zendrel
