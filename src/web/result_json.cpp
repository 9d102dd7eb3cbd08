#include "web/result_json.hpp"

#include <cstddef>
#include <cstdint>

#include "common/diagnostic.hpp"
#include "common/format_hex.hpp"
#include "common/terminal_text.hpp"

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

std::string resultJson(const RunResult& result, std::string_view console, std::string_view errors) {
    std::string json;
    {
        ObjectWriter object(json);
        object.number("status", result.status);
        object.text("console", console);
        object.text("errors", errors);
        appendArray(object.key("diagnostics"), result.diagnostics,
                    [&](const Diagnostic& diagnostic) { appendDiagnostic(json, diagnostic); });
        object.number("startAddress", result.startAddress);
        object.number("executionAddress", result.executionAddress);
        appendArray(object.key("sections"), result.sections, [&](const LoadedSection& section) {
            ObjectWriter item(json);
            item.text("name", section.name);
            item.text("file", section.file);
            item.number("address", section.address);
            item.number("length", section.length);
            appendArray(item.key("reserved"), section.reserved, [&](const auto& run) {
                json += '[' + std::to_string(run.first) + ',' + std::to_string(run.second) + ']';
            });
        });
        appendArray(object.key("symbols"), result.symbols, [&](const LoadedSymbol& symbol) {
            ObjectWriter item(json);
            item.text("name", symbol.name);
            item.number("section", static_cast<std::int64_t>(symbol.section));
            item.number("address", symbol.address);
        });
        appendArray(object.key("relocations"), result.relocations, [&](const Relocation& record) {
            ObjectWriter item(json);
            item.number("section", static_cast<std::int64_t>(record.section));
            item.text("file", record.file);
            item.number("line", record.line);
            item.number("address", record.address);
            item.number("halfBytes", record.halfBytes);
            item.text("sign", std::string_view(&record.sign, 1));
            item.text("symbol", record.symbol);
            item.number("value", record.value);
            item.text("before", record.before);
            item.text("after", record.after);
            item.text("text", record.text);
        });
        object.text("reportFile", result.reportFile);
        if (result.report) {
            object.text("report", *result.report);
        } else {
            object.key("report") += "null";
        }
    }
    return json;
}

} // namespace zendrel
