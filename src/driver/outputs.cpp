#include "driver/outputs.hpp"

#include <optional>
#include <utility>

#include "common/failure.hpp"
#include "common/messages.hpp"
#include "driver/loader.hpp"
#include "report/object_program.hpp"

namespace zendrel {

namespace {

// The outputs the options name, the report first.
std::vector<std::string> outputNames(const Options& options) {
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
    state.currentPass = 1;
    Failure failure(message, 0, detail);
    failure.diagnostic.file = file;
    throw failure;
}

} // namespace

void refuseUnwritableOutputs(const Options& options, DiskInterface& disk, RunState& state) {
    const std::vector<std::string> names = outputNames(options);
    for (std::size_t i = 1; i < names.size(); ++i) {
        for (const std::string& input : options.inputFiles) {
            if (disk.isSameFile(names[i], input)) {
                failOn(state, names[i], message::outputIsInput,
                       std::string("the output would replace the input file ") + input);
            }
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (names[i] == names[j] || disk.isSameFile(names[i], names[j])) {
                failOn(state, names[i], message::outputsSameFile,
                       "it is named for two outputs; each needs a file of its own");
            }
        }
    }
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
    const ProgramForm form{options.programName, options.crlf};
    if (options.objectFile) {
        outputs.push_back({"object program", *options.objectFile,
                           buildObjectProgram(*linked.program, *linked.image, form)});
    }
    if (options.relocatableFile) {
        outputs.push_back(
            {"relocatable program", *options.relocatableFile,
             buildRelocatableProgram(*linked.program, *linked.image, linked.applied, form)});
    }
    return outputs;
}

} // namespace zendrel
