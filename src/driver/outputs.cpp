/*
 * Checks the names of a run's outputs, then makes the texts of those written besides the report.
 * refuseUnwritableOutputs compares names and files and throws on the first clash; once the program
 * is linked, buildOutputs and runJson turn it into text in memory and write no file. ConsoleCopy
 * stands between a stream and its buffer to collect the console text that the JSON document
 * repeats.
 */
#include "driver/outputs.hpp"

#include <optional>
#include <sstream>
#include <utility>

#include "common/failure.hpp"
#include "common/messages.hpp"
#include "driver/loader.hpp"
#include "driver/result_json.hpp"
#include "link/relocation_listing.hpp"
#include "report/object_program.hpp"
#include "report/report_file.hpp"

namespace zendrel {

namespace {

// The outputs the options name, the report first.
std::vector<std::string> outputNames(const Options& options) {
    // The report is always at index 0; refuseUnwritableOutputs relies on that.
    std::vector<std::string> names{options.outputFile};
    for (const std::optional<std::string>* file :
         {&options.objectFile, &options.relocatableFile, &options.jsonFile}) {
        if (*file) {
            names.push_back(**file);
        }
    }
    return names;
}

[[noreturn]] void failOn(RunState& state, const std::string& file, const char* message,
                         const std::string& detail) {
    // The pass is set before the throw, so that whoever catches the failure finds pass 1 in the
    // state.
    state.currentPass = 1;
    Failure failure(message, 0, detail);
    failure.diagnostic.file = file;
    throw failure;
}

} // namespace

void refuseUnwritableOutputs(const Options& options, DiskInterface& disk, RunState& state) {
    const std::vector<std::string> names = outputNames(options);
    // Starting at 1 leaves the report out of the comparison with the input files; it still takes
    // part in the pairs below as j = 0. With j below i each pair is met once: 1-0, then 2-0 and
    // 2-1.
    for (std::size_t i = 1; i < names.size(); ++i) {
        for (const std::string& input : options.inputFiles) {
            if (disk.isSameFile(names[i], input)) {
                failOn(state, names[i], message::outputIsInput,
                       std::string("the output would replace the input file ") + input);
            }
        }
        for (std::size_t j = 0; j < i; ++j) {
            // The names are compared first because isSameFile can be false for two equal names
            // when no such file exists yet, as on MemoryDisk.
            if (names[i] == names[j] || disk.isSameFile(names[i], names[j])) {
                failOn(state, names[i], message::outputsSameFile,
                       "it is named for two outputs; each needs a file of its own");
            }
        }
    }
    if (options.programName) {
        const std::string& name = *options.programName;
        // The length 4 is needed: without it the string would end before its NUL, and a name
        // holding a NUL would pass.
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

std::string runJson(RunResult& result, const Options& options, std::string_view console,
                    std::string_view closing) {
    const LinkedProgram& linked = *result.linked;
    // The order must be that of the console: the listing, the closing lines, then "Done.".
    std::ostringstream rest;
    if (options.listRelocations) {
        writeRelocationListing(rest, *linked.program, linked.applied);
    }
    rest << closing << "Done.\n";
    std::string errors;
    for (const Diagnostic& diagnostic : result.diagnostics) {
        errors += formatDiagnostic(diagnostic);
    }
    // The document tells the report's name, which the file is about to take.
    result.reportFile = options.outputFile;
    std::string json = resultJson(result, std::string(console) + rest.str(), errors,
                                  buildReport(*linked.program, *linked.image));
    // The report is not in place yet, so the name is taken back; the field ends empty whatever it
    // held before.
    result.reportFile.clear();
    return json;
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
