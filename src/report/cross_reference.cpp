#include "report/cross_reference.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string_view>
#include <vector>

#include "common/format_hex.hpp"
#include "common/terminal_text.hpp"
#include "objfile/records.hpp"
#include "objfile/source_file.hpp"

namespace zendrel {

namespace {

// Where a name of the table was entered: the section whose header or define record gives it.
struct Definition {
    std::string section;
    std::uint32_t file = 0;
    std::uint32_t line = 0;
};

// The first header or define record of each name, file by file (the table holds each name once:
// a run that links refuses a name given twice).
std::map<std::string, Definition, std::less<>> definitionsOf(const RunState& state) {
    std::map<std::string, Definition, std::less<>> definitions;
    for (std::uint32_t file = 0; file < state.files.size(); ++file) {
        RecordLines lines(objectText(state.files[file].bytes));
        std::string_view line;
        std::uint32_t number = 0;
        std::string section;
        while (lines.next(line, number)) {
            if (line[0] == 'H' && line.size() >= 14) {
                section = std::string(line.substr(1, 6));
                definitions.try_emplace(section, Definition{section, file, number});
            } else if (line[0] == 'D') {
                for (const DefineEntry& entry : readDefineRecord(line).entries) {
                    definitions.try_emplace(std::string(entry.name),
                                            Definition{section, file, number});
                }
            }
        }
    }
    return definitions;
}

// `text` with blanks added up to `width` columns, one blank at least.
void appendColumn(std::string& out, const std::string& text, std::size_t width) {
    out += text;
    out.append(text.size() < width ? width - text.size() : 1, ' ');
}

std::string trimmed(std::string_view name) {
    const std::size_t end = name.find_last_not_of(' ');
    return std::string(name.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

constexpr std::size_t nameWidth = 8;
constexpr std::size_t placeWidth = 22;

} // namespace

std::string buildCrossReference(const RunState& state, const AppliedRecords& applied) {
    const std::span<const SymbolEntry> entries = state.ExternalSymbolTable.entries();
    // For each entry, the sections that use it, in the order first used, with their counts. A
    // name left unresolved on purpose defines nothing: the table lists no row of it.
    std::vector<std::vector<std::pair<std::size_t, std::size_t>>> uses(entries.size());
    applied.forEach(state, [&](const AppliedModification& record) {
        if (record.unresolved) {
            return;
        }
        auto& users = uses[state.ExternalSymbolTable.indexOf(record.symbol)];
        if (users.empty() || users.back().first != record.sectionIndex) {
            for (auto& user : users) {
                if (user.first == record.sectionIndex) {
                    ++user.second;
                    return;
                }
            }
            users.emplace_back(record.sectionIndex, 0);
        }
        ++users.back().second;
    });
    const auto definitions = definitionsOf(state);

    std::string out = "Cross Reference Table\n\n";
    appendColumn(out, "Symbol", nameWidth);
    appendColumn(out, "Section", nameWidth + 1);
    appendColumn(out, "Address", nameWidth + 1);
    appendColumn(out, "Defined at", placeWidth);
    out += "Referred to by\n";
    const std::size_t indent = nameWidth + 2 * (nameWidth + 1) + placeWidth;
    for (std::size_t e = 0; e < entries.size(); ++e) {
        const SymbolEntry& entry = entries[e];
        std::string line;
        appendColumn(line, terminalText(entry.name.view()), nameWidth);
        const auto found = definitions.find(entry.name.view());
        appendColumn(line, found == definitions.end() ? "" : terminalText(found->second.section),
                     nameWidth + 1);
        appendColumn(line, formatHex(static_cast<std::uint32_t>(entry.value), 4), nameWidth + 1);
        appendColumn(line,
                     found == definitions.end()
                         ? ""
                         : terminalText(state.files[found->second.file].name) + ":" +
                               std::to_string(found->second.line),
                     placeWidth);
        if (uses[e].empty()) {
            out += line + "(not referred to)\n";
            continue;
        }
        for (std::size_t u = 0; u < uses[e].size(); ++u) {
            if (u > 0) {
                line.assign(std::max(indent, line.size()), ' ');
            }
            const ControlSection& user = *state.SectionList[uses[e][u].first];
            out += line + terminalText(trimmed(user.name.view())) + " (" +
                   std::to_string(uses[e][u].second) + ")\n";
        }
    }
    return out;
}

} // namespace zendrel
