#include "driver/command_line_notes.hpp"

#include <algorithm>
#include <string_view>

#include "common/format_hex.hpp"
#include "common/messages.hpp"

namespace zendrel {

namespace {

Diagnostic note(std::string message) {
    Diagnostic made;
    made.severity = Severity::Note;
    made.message = std::move(message);
    return made;
}

// The positions, from 1, of the arguments that name the input file `name`, as the parser read
// them: no option's value is a file name, and after "--" every argument is one.
std::vector<std::size_t> inputPositions(const Options& options, const std::string& name) {
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < options.inputFiles.size() && i < options.inputPositions.size();
         ++i) {
        if (options.inputFiles[i] == name) {
            positions.push_back(options.inputPositions[i]);
        }
    }
    return positions;
}

// Joins the positions for a sentence: 2 and 5 give "2 and 5", while 1, 3 and 4 give "1, 3 and 4".
std::string listed(const std::vector<std::size_t>& positions) {
    std::string text;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (i > 0) {
            text += i + 1 == positions.size() ? " and " : ", ";
        }
        text += std::to_string(positions[i]);
    }
    return text;
}

} // namespace

void addCommandLineNotes(Diagnostic& diagnostic, const Options& options,
                         std::int32_t startAddress) {
    if (diagnostic.kind == DiagnosticKind::SectionExceedsMemory) {
        diagnostic.notes.push_back(
            note("the start address " + formatHex(static_cast<std::uint32_t>(startAddress), 4) +
                 (options.addressGiven ? " was given by -a" : " was typed at the prompt")));
    }
    if (diagnostic.kind == DiagnosticKind::DuplicateSymbol && !diagnostic.file.empty() &&
        std::any_of(diagnostic.notes.begin(), diagnostic.notes.end(),
                    [&](const Diagnostic& other) { return other.file == diagnostic.file; })) {
        const std::vector<std::size_t> positions = inputPositions(options, diagnostic.file);
        if (positions.size() >= 2) {
            diagnostic.notes.push_back(
                note(quotedArgument(diagnostic.file) + " is named " +
                     (positions.size() == 2 ? std::string("twice")
                                            : std::to_string(positions.size()) + " times") +
                     " on the command line (arguments " + listed(positions) +
                     "): each naming reads it again"));
        }
    }
}

} // namespace zendrel
