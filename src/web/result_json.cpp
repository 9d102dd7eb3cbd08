/*
 * Writes a run as one JSON document by appending to a single string, with no tree of values in
 * between. ObjectWriter and appendArray place the braces, brackets and commas, and strings pass
 * through appendJsonString, which keeps the output in printable ASCII. resultJson fixes the order
 * of the members and gives a run that did not link the same members with zeros and empty arrays.
 * Nested values go into the same string as their parent, so an inner object has to be closed
 * before the outer one continues.
 */
#include "web/result_json.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/diagnostic.hpp"
#include "common/format_hex.hpp"
#include "common/terminal_text.hpp"
#include "link/relocation_listing.hpp"
#include "report/load_map.hpp"

namespace zendrel {

namespace {

// Writes the members of one object: `"name":` before each value, a comma between them; the
// closing brace when it goes out of scope.
class ObjectWriter {
  public:
    // The writer holds a reference, so the string must outlive it: the destructor still appends to
    // it.
    explicit ObjectWriter(std::string& json) : json_(json) { json_ += '{'; }
    // A copied or moved writer would add a second closing brace when destroyed.
    ObjectWriter(const ObjectWriter&) = delete;
    ObjectWriter& operator=(const ObjectWriter&) = delete;
    ObjectWriter(ObjectWriter&&) = delete;
    ObjectWriter& operator=(ObjectWriter&&) = delete;
    ~ObjectWriter() { json_ += '}'; }

    // Returns the string itself so that the caller appends the value straight after the colon.
    // Exactly one value must follow before the next key, or the document is no longer JSON.
    std::string& key(std::string_view name) {
        if (!first_) {
            json_ += ',';
        }
        first_ = false;
        appendJsonString(json_, name);
        json_ += ':';
        return json_;
    }
    void text(std::string_view name, std::string_view value) { appendJsonString(key(name), value); }
    void number(std::string_view name, std::int64_t value) { key(name) += std::to_string(value); }

  private:
    std::string& json_;
    bool first_ = true;
};

// Appends `[item, item, ...]`, each written by `write`.
template <class Items, class Write>
void appendArray(std::string& json, const Items& items, Write write) {
    // An empty list gives []. The callback gets only the item, so it must append to this same
    // string by its own reference.
    json += '[';
    bool first = true;
    for (const auto& item : items) {
        if (!first) {
            json += ',';
        }
        first = false;
        write(item);
    }
    json += ']';
}

// A diagnostic as the command shows it: its file, message and quoted line escaped, the line cut
// to its window, with the caret line and where the column's character stands in the line.
void appendDiagnostic(std::string& json, const Diagnostic& diagnostic) {
    // Notes are diagnostics too, so the function calls itself for them while this object is still
    // open. The recursion ends at a diagnostic without notes.
    ObjectWriter object(json);
    object.text("severity", severityName(diagnostic.severity));
    object.text("file", terminalText(diagnostic.file));
    object.number("line", diagnostic.line);
    object.number("column", diagnostic.column);
    object.text("message", terminalText(diagnostic.message));
    const QuotedLine quoted = diagnostic.line != 0 ? quoteLine(diagnostic) : QuotedLine{};
    object.text("quoted", quoted.text);
    object.text("caret", quoted.caret);
    // The mark counts from 0 and its end is one past the marked text, while the column counts from
    // 1: column 11 in plain text gives [10,11].
    object.key("mark") +=
        '[' + std::to_string(quoted.markBegin) + ',' + std::to_string(quoted.markEnd) + ']';
    appendArray(object.key("notes"), diagnostic.notes,
                [&](const Diagnostic& note) { appendDiagnostic(json, note); });
}

} // namespace

void appendJsonString(std::string& json, std::string_view text) {
    json += '"';
    for (const char c : text) {
        // Where char is signed, 0xE9 would be -23. The conversion makes it 233 for the range test
        // and for appendHex.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20 || byte > 0x7E) {
            json += "\\u00";
            appendHex(json, byte, 2);
        } else {
            json += c;
        }
    }
    json += '"';
}

namespace {

// The sections, each with the runs of its bytes that no text record stored as the image holds
// them, and the symbols of the load map, in its order.
void appendLoadMap(ObjectWriter& object, std::string& json, const LinkedProgram& linked) {
    // The visit gives a section and then its symbols, but the document wants two separate arrays.
    // Sections go straight into json, while symbols gather in a string of their own that is
    // appended after the sections' closing bracket.
    const RunState& state = *linked.program;
    std::string symbols;
    // Starts at -1 because the section callback raises it before that section's symbols are
    // visited, so the first section is 0.
    std::int64_t sectionIndex = -1;
    bool firstSection = true;
    bool firstSymbol = true;
    object.key("sections") += '[';
    visitLoadMap(
        state.SectionList, state.ExternalSymbolTable,
        [&](std::size_t s) {
            const ControlSection& section = *state.SectionList[s];
            ++sectionIndex;
            json += firstSection ? "" : ",";
            firstSection = false;
            ObjectWriter item(json);
            item.text("name", section.name.view());
            item.text("file", state.files[section.file].name);
            item.number("address", section.loadAddress);
            item.number("length", section.length);
            item.key("reserved") += '[';
            // The sum is made in 64 bits so that a section near the top of the address range
            // cannot overflow it.
            const std::int64_t end = std::int64_t{section.loadAddress} + section.length;
            bool firstRun = true;
            // The loop header has no step: either the byte is skipped, or the inner loop moves
            // address past a whole reserved run.
            for (std::int64_t address = section.loadAddress; address < end;) {
                if (linked.image->stateAt(address) != ByteState::Reserved) {
                    ++address;
                    continue;
                }
                // A run is written as its first address and the one past its last. For a section
                // at 16 of length 4 whose last byte alone is reserved, 16 to 18 are skipped and
                // [19,20] is written.
                const std::int64_t from = address;
                while (address < end && linked.image->stateAt(address) == ByteState::Reserved) {
                    ++address;
                }
                json += firstRun ? "[" : ",[";
                firstRun = false;
                json += std::to_string(from) + ',' + std::to_string(address) + ']';
            }
            json += ']';
        },
        [&](const SymbolEntry& entry) {
            symbols += firstSymbol ? "" : ",";
            firstSymbol = false;
            // This writer closes its brace in symbols, not in json, where the sections array is
            // still open.
            ObjectWriter item(symbols);
            item.text("name", entry.name.view());
            item.number("section", sectionIndex);
            item.number("address", entry.value);
        });
    json += ']';
    object.key("symbols") += '[' + symbols + ']';
}

// Every record applied, in the order applied.
void appendRelocations(std::string& json, const LinkedProgram& linked) {
    // The file names are held by the run's state and the record has only an index to them, so the
    // state is needed beside the record.
    const RunState& state = *linked.program;
    json += '[';
    bool first = true;
    linked.applied.forEach(state, [&](const AppliedModification& record) {
        json += first ? "" : ",";
        first = false;
        const std::string& file = state.files[record.section.file].name;
        ObjectWriter item(json);
        item.number("section", static_cast<std::int64_t>(record.sectionIndex));
        item.text("file", file);
        item.number("line", record.line);
        item.number("address", record.address);
        item.number("halfBytes", record.halfBytes);
        item.text("sign", record.add ? "+" : "-");
        item.text("symbol", record.symbol.name.view());
        item.number("value", record.symbol.value);
        item.text("before", record.before);
        item.text("after", record.after);
        // The listing's whole line is given as well as its parts, so a reader can show it without
        // formatting it again.
        item.text("text", relocationLine(record, file));
    });
    json += ']';
}

} // namespace

std::string resultJson(const RunResult& result, std::string_view console, std::string_view errors,
                       std::optional<std::string_view> report) {
    std::string json;
    {
        // The closing brace is written when object is destroyed at the end of this block, before
        // json is returned.
        ObjectWriter object(json);
        object.number("status", result.status);
        object.text("console", console);
        object.text("errors", errors);
        appendArray(object.key("diagnostics"), result.diagnostics,
                    [&](const Diagnostic& diagnostic) { appendDiagnostic(json, diagnostic); });
        object.number("warningCount", static_cast<std::int64_t>(result.warningCount));
        if (result.linked) {
            object.number("startAddress", result.linked->program->startAddress);
            object.number("executionAddress", result.linked->program->executionAddress);
            appendLoadMap(object, json, *result.linked);
            appendRelocations(object.key("relocations"), *result.linked);
        } else {
            // The same members as for a linked run, in the same order, so a reader need not test
            // whether they exist.
            object.number("startAddress", 0);
            object.number("executionAddress", 0);
            object.key("sections") += "[]";
            object.key("symbols") += "[]";
            object.key("relocations") += "[]";
        }
        object.text("reportFile", result.reportFile);
        // An absent report is null, while a report that is present but empty is the string "".
        if (report) {
            object.text("report", *report);
        } else {
            object.key("report") += "null";
        }
    }
    return json;
}

} // namespace zendrel
