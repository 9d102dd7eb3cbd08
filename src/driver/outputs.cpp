#include "driver/outputs.hpp"

#include <algorithm>
#include <optional>
#include <sstream>
#include <utility>

#include "common/failure.hpp"
#include "common/messages.hpp"
#include "driver/library_listing.hpp"
#include "driver/loader.hpp"
#include "driver/result_json.hpp"
#include "link/relocation_listing.hpp"
#include "report/cross_reference.hpp"
#include "report/object_program.hpp"
#include "report/report_file.hpp"

namespace zendrel {

namespace {

[[noreturn]] void failOn(RunState& state, const std::string& file, const char* message,
                         const std::string& detail) {
    // The pass is set before the throw, so that whoever catches the failure finds pass 1 in the
    // state.
    state.currentPass = 1;
    Failure failure(message, 0, detail);
    failure.diagnostic.file = file;
    throw failure;
}

bool isFile(const OutputEntry& output) {
    return output.place != OutputPlace::Console;
}

} // namespace

std::vector<OutputEntry> outputList(const Options& options, DiskInterface& disk) {
    std::vector<OutputEntry> outputs;
    const auto addFile = [&](OutputKind kind, const char* option, const char* what,
                             const std::string& file) {
        OutputEntry entry{kind, option, what, OutputPlace::File, file, disk.identityOf(file)};
        if (!entry.identity.discards && disk.isStandardOutput(file)) {
            entry.place = OutputPlace::StandardOutput;
        }
        outputs.push_back(std::move(entry));
    };
    const auto addListing = [&](bool asked, OutputKind kind, const char* option, const char* what) {
        if (asked) {
            outputs.push_back({kind, option, what, OutputPlace::Console, {}, {}});
        }
    };
    addFile(OutputKind::Report, "-o", "report", options.outputFile);
    if (options.objectFile) {
        addFile(OutputKind::ObjectProgram, "--emit-object", "object program", *options.objectFile);
    }
    if (options.relocatableFile) {
        addFile(OutputKind::RelocatableProgram, "--emit-relocatable", "relocatable program",
                *options.relocatableFile);
    }
    if (options.jsonFile) {
        addFile(OutputKind::Json, "--json", "JSON document", *options.jsonFile);
    }
    // The run's files, committed after the run ("-" is standard output among the console's
    // lines: no file).
    if (options.run) {
        if (options.traceFile && *options.traceFile != "-") {
            addFile(OutputKind::RunTrace, "--trace", "trace", *options.traceFile);
        }
        for (const DeviceFile& device : options.outputDevices) {
            if (device.file != "-") {
                addFile(OutputKind::DeviceOutput, "--output-device", "device output", device.file);
            }
        }
    }
    addListing(options.listRelocations, OutputKind::RelocationListing, "--relocations",
               "relocation listing");
    addListing(options.whyLoaded, OutputKind::WhyLoaded, "--why-loaded", "why-loaded listing");
    addListing(!options.traceSymbols.empty(), OutputKind::SymbolTrace, "--trace-symbol",
               "symbol trace");
    addListing(options.crossReference, OutputKind::CrossReference, "--cref",
               "cross-reference table");
    return outputs;
}

bool writesStandardOutput(const std::vector<OutputEntry>& outputs) {
    return std::any_of(outputs.begin(), outputs.end(), [](const OutputEntry& output) {
        return output.place == OutputPlace::StandardOutput;
    });
}

OutputEntry* findOutput(std::vector<OutputEntry>& outputs, OutputKind kind) {
    for (OutputEntry& output : outputs) {
        if (output.kind == kind) {
            return &output;
        }
    }
    return nullptr;
}

void refuseOutputsAmong(std::vector<OutputEntry>& outputs, const std::vector<std::string>& reads,
                        DiskInterface& disk, RunState& state, bool raise) {
    // Each file read is looked at once; only one that exists can be replaced.
    std::vector<FileIdentity> read;
    read.reserve(reads.size());
    for (const std::string& name : reads) {
        read.push_back(disk.identityOf(name));
    }
    const OutputEntry* first = nullptr;
    std::string firstDetail;
    const char* firstMessage = "";
    const auto found = [&](OutputEntry& output, const char* message, std::string detail) {
        output.refused = true;
        if (first == nullptr) {
            first = &output;
            firstMessage = message;
            firstDetail = std::move(detail);
        }
    };
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        OutputEntry& output = outputs[i];
        if (!isFile(output) || output.identity.discards) {
            continue;
        }
        for (std::size_t r = 0; r < read.size(); ++r) {
            if (read[r].exists && isSameIdentity(output.identity, read[r])) {
                found(output, message::outputIsInput,
                      (output.kind == OutputKind::Report
                           ? std::string(message::outputWouldReplace)
                           : std::string("the output would replace the input file ")) +
                          argumentWindow(reads[r]));
            }
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (isFile(outputs[j]) && !outputs[j].identity.discards &&
                (output.file == outputs[j].file ||
                 isSameIdentity(output.identity, outputs[j].identity))) {
                outputs[j].refused = true;
                found(output, message::outputsSameFile,
                      "it is named for two outputs; each needs a file of its own");
            }
        }
    }
    if (raise && first != nullptr) {
        failOn(state, first->file, firstMessage, firstDetail);
    }
}

void refuseRunOnStandardOutput(const std::vector<OutputEntry>& outputs, const Options& options,
                               RunState& state) {
    if (!options.run || !writesStandardOutput(outputs)) {
        return;
    }
    const bool traceThere = options.traceFile && *options.traceFile == "-";
    const bool deviceThere =
        std::any_of(options.outputDevices.begin(), options.outputDevices.end(),
                    [](const DeviceFile& device) { return device.file == "-"; });
    if (traceThere || deviceThere) {
        for (const OutputEntry& output : outputs) {
            if (output.place == OutputPlace::StandardOutput) {
                failOn(state, "-", message::outputsSameFile,
                       std::string(traceThere ? "the trace" : "an output device") +
                           " and the output of " + output.option +
                           " are both standard output; each needs a file of its own");
            }
        }
    }
}

void refuseProgramName(const Options& options, RunState& state) {
    if (options.programName) {
        const std::string& name = *options.programName;
        if (name.empty() || name.size() > 6 ||
            name.find_first_of(std::string("\r\n\x1A\0", 4)) != std::string::npos) {
            state.currentPass = 1;
            fail(message::programNameInvalid, 0,
                 "a section's name has 1 to 6 characters, none of them a line end, Ctrl-Z or NUL");
        }
    }
}

std::vector<OutputText> buildOutputs(const Options& options, const LinkedProgram& linked) {
    std::vector<OutputText> outputs;
    // Both programs share this form, so they get the same name and the same line ends.
    const ProgramForm form{options.programName, options.crlf};
    if (options.objectFile) {
        // The last member, `make`, stays empty because the text is already complete. The JSON file
        // gets no entry here, as its text depends on what the console shows.
        outputs.push_back({"object program",
                           *options.objectFile,
                           buildObjectProgram(*linked.program, *linked.image, form),
                           {}});
    }
    if (options.relocatableFile) {
        outputs.push_back(
            {"relocatable program",
             *options.relocatableFile,
             buildRelocatableProgram(*linked.program, *linked.image, linked.applied, form),
             {}});
    }
    return outputs;
}

std::string closingListings(const std::vector<OutputEntry>& outputs, const Options& options,
                            const RunState& state, const AppliedRecords& applied,
                            const LibraryLoad& libraries) {
    std::string text;
    for (const OutputEntry& output : outputs) {
        switch (output.kind) {
        case OutputKind::WhyLoaded:
            text += whyLoadedListing(state, libraries);
            break;
        case OutputKind::SymbolTrace:
            text += symbolTrace(state, applied, options.traceSymbols);
            break;
        case OutputKind::CrossReference:
            text += buildCrossReference(state, applied);
            break;
        default:
            break; // a file, or the relocation listing, written as the report is in place
        }
    }
    return text;
}

std::string runJson(RunResult& result, const Options& options, std::string_view console,
                    std::string_view closing, bool afterRun) {
    const LinkedProgram& linked = *result.linked;
    std::ostringstream rest;
    if (afterRun) {
        rest << closing;
    } else {
        if (options.listRelocations) {
            writeRelocationListing(rest, *linked.program, linked.applied);
        }
        rest << closing << "Done.\n";
    }
    std::string errors;
    for (const Diagnostic& diagnostic : result.diagnostics) {
        errors += formatDiagnostic(diagnostic);
    }
    // The document tells the report's name, which the file is about to take.
    result.reportFile = options.outputFile;
    std::string json = resultJson(result, std::string(console) + rest.str(), errors,
                                  buildReport(*linked.program, *linked.image));
    result.reportFile.clear();
    return json + '\n';
}

std::string failedRunJson(RunResult& result, std::string_view console) {
    std::string errors;
    for (const Diagnostic& diagnostic : result.diagnostics) {
        errors += formatDiagnostic(diagnostic);
    }
    // The document describes the run as it ended: no memory, whatever the passes made.
    std::optional<LinkedProgram> linked = std::exchange(result.linked, std::nullopt);
    std::string reportFile = std::exchange(result.reportFile, std::string());
    std::string json = resultJson(result, console, errors, std::nullopt);
    result.linked = std::move(linked);
    result.reportFile = std::move(reportFile);
    return json + '\n';
}

ConsoleCopy::ConsoleCopy(std::ostream& console, std::string& copy, bool on)
    : console_(console), copy_(copy) {
    if (on) {
        // Setting a stream's buffer also clears its error flags, so they are saved first and put
        // back after.
        const std::ios_base::iostate state = console_.rdstate();
        target_ = console_.rdbuf(this);
        console_.clear(state);
    }
}

// The state is read again here, so a write error met while copying outlives the copy. Nested
// copies must end in reverse order, since each puts back the buffer it found.
ConsoleCopy::~ConsoleCopy() {
    if (target_ != nullptr) {
        const std::ios_base::iostate state = console_.rdstate();
        console_.rdbuf(target_);
        console_.clear(state);
    }
}

// No put area is ever set, so each character written singly arrives here. An end-of-file argument
// carries no character, and anything but end-of-file as the answer means success.
ConsoleCopy::int_type ConsoleCopy::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return traits_type::not_eof(c);
    }
    copy_ += traits_type::to_char_type(c);
    return target_->sputc(traits_type::to_char_type(c));
}

std::streamsize ConsoleCopy::xsputn(const char* text, std::streamsize count) {
    // The copy gets the whole text even if the console takes less; the count returned is the
    // console's, so the stream notices a short write.
    copy_.append(text, static_cast<std::size_t>(count));
    return target_->sputn(text, count);
}

int ConsoleCopy::sync() {
    return target_->pubsync();
}

} // namespace zendrel
