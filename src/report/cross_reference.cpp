#include "report/cross_reference.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/format_hex.hpp"
#include "common/terminal_text.hpp"

namespace zendrel {

namespace {

// `text` with blanks added up to `width` columns, one blank at least.
void appendColumn(std::string& out, const std::string& text, std::size_t width) {
    out += text;
    // At width 8, "Symbol" gets two blanks; a text of eight or more characters gets one, so it
    // never touches the next column but pushes it right.
    out.append(text.size() < width ? width - text.size() : 1, ' ');
}

std::string trimmed(std::string_view name) {
    // For "MAIN  " the last non-blank is at 3, so four characters stay; a name of blanks alone
    // gives npos and becomes empty.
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
        // The section it was entered in, as named now (after any CHANGE), and its record.
        const EntryOrigin origin = originOf(state, entry);
        const ControlSection* definer = origin.section;
        const bool placed = definer != nullptr && definer->file < state.files.size();
        appendColumn(line, definer == nullptr ? "" : terminalText(definer->name.view()),
                     nameWidth + 1);
        appendColumn(line, formatHex(static_cast<std::uint32_t>(entry.value), 4), nameWidth + 1);
        appendColumn(line,
                     placed ? terminalText(state.files[definer->file].name) + ":" +
                                  std::to_string(origin.line)
                            : "",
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
