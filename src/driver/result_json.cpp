#include "driver/result_json.hpp"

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
    explicit ObjectWriter(std::string& json) : json_(json) { json_ += '{'; }
    ObjectWriter(const ObjectWriter&) = delete;
    ObjectWriter& operator=(const ObjectWriter&) = delete;
    ObjectWriter(ObjectWriter&&) = delete;
    ObjectWriter& operator=(ObjectWriter&&) = delete;
    ~ObjectWriter() { json_ += '}'; }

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
    ObjectWriter object(json);
    object.text("severity", severityName(diagnostic.severity));
    object.text("file", terminalText(diagnostic.file));
    object.number("line", diagnostic.line);
    object.number("column", diagnostic.column);
    object.text("message", terminalText(diagnostic.message));
    const QuotedLine quoted = diagnostic.line != 0 ? quoteLine(diagnostic) : QuotedLine{};
    object.text("quoted", quoted.text);
    object.text("caret", quoted.caret);
    object.key("mark") +=
        '[' + std::to_string(quoted.markBegin) + ',' + std::to_string(quoted.markEnd) + ']';
    appendArray(object.key("notes"), diagnostic.notes,
                [&](const Diagnostic& note) { appendDiagnostic(json, note); });
}

} // namespace

void appendJsonString(std::string& json, std::string_view text) {
    json += '"';
    // Runs of bytes that need no escape are appended whole: byte by byte, the appending took
    // half of a large run's time in WebAssembly.
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        const bool quoted = c == '"' || c == '\\';
        if (!quoted && byte >= 0x20 && byte <= 0x7E) {
            continue;
        }
        json += text.substr(plain, i - plain);
        plain = i + 1;
        if (quoted) {
            json += '\\';
            json += c;
        } else {
            json += "\\u00";
            appendHex(json, byte, 2);
        }
    }
    json += text.substr(plain);
    json += '"';
}

namespace {

// The runs of the section's bytes that no text record stored, as the image holds them: each
// [from, to) in absolute addresses.
void appendReservedRuns(std::string& json, const MemoryImage& image,
                        const ControlSection& section) {
    json += '[';
    const std::int64_t end = std::int64_t{section.loadAddress} + section.length;
    bool first = true;
    for (std::int64_t address = section.loadAddress; address < end;) {
        if (image.stateAt(address) != ByteState::Reserved) {
            ++address;
            continue;
        }
        const std::int64_t from = address;
        while (address < end && image.stateAt(address) == ByteState::Reserved) {
            ++address;
        }
        json += first ? "[" : ",[";
        first = false;
        json += std::to_string(from) + ',' + std::to_string(address) + ']';
    }
    json += ']';
}

// The sections, each with the runs of its bytes that no text record stored as the image holds
// them, and the symbols of the load map, in its order.
void appendLoadMap(ObjectWriter& object, std::string& json, const LinkedProgram& linked) {
    const RunState& state = *linked.program;
    std::string symbols;
    std::int64_t sectionIndex = 0; // the section the symbols then visited stand under
    bool firstSection = true;
    bool firstSymbol = true;
    object.key("sections") += '[';
    visitLoadMap(
        state.SectionList, state.ExternalSymbolTable,
        [&](std::size_t s) {
            const ControlSection& section = *state.SectionList[s];
            sectionIndex = static_cast<std::int64_t>(s);
            json += firstSection ? "" : ",";
            firstSection = false;
            ObjectWriter item(json);
            item.text("name", section.name.view());
            item.text("file", state.files[section.file].name);
            item.number("address", section.loadAddress);
            item.number("length", section.length);
            appendReservedRuns(item.key("reserved"), *linked.image, section);
        },
        [&](const SymbolEntry& entry) {
            symbols += firstSymbol ? "" : ",";
            firstSymbol = false;
            ObjectWriter item(symbols);
            item.text("name", entry.name.view());
            item.number("section", sectionIndex);
            item.number("address", entry.value);
        });
    json += ']';
    object.key("symbols") += '[' + symbols + ']';
}

// The memory of the loaded range: from the start address to the end of the last section, each
// byte as two hex digits (a reserved one as the image holds it) and its state, L for a byte a
// text record stored, R for a reserved one.
void appendImage(ObjectWriter& object, const LinkedProgram& linked) {
    const std::int64_t start = linked.program->startAddress;
    std::string bytes;
    std::string states;
    for (std::int64_t address = start; address < linked.image->endAddress; ++address) {
        appendHex(bytes, linked.image->byteAt(address), 2);
        states += linked.image->stateAt(address) == ByteState::Loaded ? 'L' : 'R';
    }
    std::string& json = object.key("image");
    ObjectWriter image(json);
    image.number("address", start);
    image.text("bytes", bytes);
    image.text("states", states);
}

// Every record applied, in the order applied.
void appendRelocations(std::string& json, const LinkedProgram& linked) {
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
        item.text("text", relocationLine(record, file));
    });
    json += ']';
}

} // namespace

std::string resultJson(const RunResult& result, std::string_view console, std::string_view errors,
                       std::optional<std::string_view> report) {
    std::string json;
    {
        ObjectWriter object(json);
        object.number("version", resultJsonVersion);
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
            appendImage(object, *result.linked);
        } else {
            object.number("startAddress", 0);
            object.number("executionAddress", 0);
            object.key("sections") += "[]";
            object.key("symbols") += "[]";
            object.key("relocations") += "[]";
            object.key("image") += R"({"address":0,"bytes":"","states":""})";
        }
        object.text("reportFile", result.reportFile);
        if (report) {
            object.text("report", *report);
        } else {
            object.key("report") += "null";
        }
    }
    return json;
}

} // namespace zendrel
