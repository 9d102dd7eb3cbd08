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
#include "objfile/object_locator.hpp"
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
    try {
        state.startAddress = options.addressGiven ? options.startAddress
                                                  : askForStartAddress(options.inputFiles, keyboard,
                                                                       console, disk, state);
        console << "Using starting address: " << std::hex
                << static_cast<std::uint32_t>(state.startAddress) << std::dec << "\n";
        // The records applied are kept for the listing and for the page.
        const bool listed = options.listRelocations || keep;
        state.keepModificationLines = listed;
        state.keepWarnings = options.warnings;
        std::vector<AppliedModification> applied;
        readObjectFiles(state, disk, options.inputFiles); // pass 1
        linkSections(state, listed ? &applied : nullptr); // pass 2 from here on
        const std::unique_ptr<MemoryImage> image =
            buildMemoryImage(state.SectionList, state.startAddress);
        std::string reportText;
        writeReportFile(console, disk, options.outputFile, state, *image,
                        keep ? &reportText : nullptr);
        result.reportFile = options.outputFile;
        if (keep) {
            keepDetails(result, state, *image, applied, options.inputFiles);
            result.report = std::move(reportText);
        }
        if (options.listRelocations) {
            for (const AppliedModification& record : applied) {
                console << relocationLine(record, options.inputFiles[record.section->file]) << "\n";
            }
        }
        reportWarnings(errors, result, state);
        console << "Done.\n";
    } catch (Failure& failure) {
        // The warnings found before it, then the failure itself, on standard error.
        reportWarnings(errors, result, state);
        locateFailure(failure, disk, options.inputFiles);
        explainOptionLikeName(failure.diagnostic);
        report(errors, result, failure.diagnostic);
        errors << std::flush;
        console << "Error: " << terminalText(failure.what()) << " (Pass " << state.currentPass
                << ")\n";
        result.status = 1;
    } catch (const std::bad_alloc& failure) {
        report(errors, result,
               Diagnostic{Severity::Error, {}, 0, 0, message::outOfMemory, {}, 0, false, {}});
        errors << std::flush;
        console << "Error: " << terminalText(failure.what()) << " (Pass " << state.currentPass
                << ")\n";
        result.status = 1;
    } catch (const std::exception& failure) {
        console << "Error: " << terminalText(failure.what()) << " (Pass " << state.currentPass
                << ")\n";
        result.status = 1;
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
