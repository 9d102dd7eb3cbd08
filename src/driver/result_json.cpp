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

// A diagnostic as the command shows it: its file, message and quoted line escaped, the line cut
// to its window, with the caret line and where the column's character stands in the line.
void appendDiagnostic(std::string& json, const Diagnostic& diagnostic) {
    JsonObject object(json);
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
    appendJsonArray(object.key("notes"), diagnostic.notes,
                    [&](const Diagnostic& note) { appendDiagnostic(json, note); });
}

// The runs of the section's bytes that no text record stored, as the image holds them: each
// [from, to) in absolute addresses of the image, from `imageAddress`, where its bytes begin there.
void appendReservedRuns(std::string& json, const MemoryImage& image, std::int64_t imageAddress,
                        const ControlSection& section) {
    json += '[';
    const std::int64_t end = imageAddress + section.length;
    bool first = true;
    for (std::int64_t address = imageAddress; address < end;) {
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

// The symbols of the load map, in its order, each with the section it stands under.
void appendSymbols(std::string& json, const RunState& state) {
    std::int64_t sectionIndex = 0;
    bool first = true;
    json += '[';
    visitLoadMap(
        state.SectionList, state.ExternalSymbolTable,
        [&](std::size_t s) { sectionIndex = static_cast<std::int64_t>(s); },
        [&](const SymbolEntry& entry) {
            json += first ? "" : ",";
            first = false;
            JsonObject item(json);
            item.text("name", entry.name.view());
            item.number("section", sectionIndex);
            item.number("address", entry.value);
        });
    json += ']';
}

// The memory of the loaded range: from the start address to the end of the last section, each
// byte as two hex digits (a reserved one as the image holds it) and its state, L for a byte a
// text record stored, R for a reserved one.
void appendImage(JsonObject& object, const LinkedProgram& linked) {
    const std::int64_t start = linked.program->startAddress;
    std::string bytes;
    std::string states;
    for (std::int64_t address = start; address < linked.image->endAddress; ++address) {
        appendHex(bytes, linked.image->byteAt(address), 2);
        states += linked.image->stateAt(address) == ByteState::Loaded ? 'L' : 'R';
    }
    std::string& json = object.key("image");
    JsonObject image(json);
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
        JsonObject item(json);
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

// How a run ended, as the document names it.
const char* runEndName(RunEnd end) {
    switch (end) {
    case RunEnd::returned:
        return "returned";
    case RunEnd::halted:
        return "halted";
    case RunEnd::stepLimit:
        return "stepLimit";
    case RunEnd::invalidInstruction:
        return "invalidInstruction";
    case RunEnd::outsideMemory:
        return "outsideMemory";
    case RunEnd::privilegedInstruction:
        return "privilegedInstruction";
    case RunEnd::divisionByZero:
        return "divisionByZero";
    case RunEnd::floatOverflow:
        return "floatOverflow";
    case RunEnd::fixOutOfRange:
        return "fixOutOfRange";
    case RunEnd::inputAtEnd:
        return "inputAtEnd";
    case RunEnd::deviceNotGiven:
        return "deviceNotGiven";
    case RunEnd::deviceMisused:
        return "deviceMisused";
    }
    return "";
}

// The run of the program (--run): how it ended, where, the registers, each output device's bytes.
void appendProgramRun(std::string& json, const ProgramRun& run) {
    const RunOutcome& outcome = run.outcome;
    JsonObject item(json);
    item.text("end", runEndName(outcome.end));
    item.key("success") += isSuccess(outcome.end) ? "true" : "false";
    item.number("step", static_cast<std::int64_t>(outcome.step));
    item.number("executed", static_cast<std::int64_t>(outcome.executed));
    item.number("address", outcome.address);
    std::string bytes;
    for (std::uint8_t i = 0; i < outcome.length && i < outcome.bytes.size(); ++i) {
        appendHex(bytes, outcome.bytes[i], 2);
    }
    item.text("bytes", bytes);
    {
        const Registers& r = outcome.registers;
        JsonObject registers(item.key("registers"));
        registers.number("A", r.a());
        registers.number("X", r.x());
        registers.number("L", r.l());
        registers.number("B", r.b());
        registers.number("S", r.s());
        registers.number("T", r.t());
        registers.number("F", static_cast<std::int64_t>(r.f));
        registers.number("PC", r.pc);
        registers.number("SW", r.sw);
    }
    appendJsonArray(item.key("outputDevices"), run.outputs, [&](const DeviceOutput& output) {
        JsonObject device(json);
        device.number("device", output.number);
        device.text("file", output.file);
        device.number("bytes", static_cast<std::int64_t>(output.bytes));
    });
}

} // namespace

void appendRunSummary(JsonObject& object, std::string& json, const RunResult& result,
                      std::string_view console, std::string_view errors) {
    object.number("version", resultJsonVersion);
    object.number("status", result.status);
    object.text("console", console);
    object.text("errors", errors);
    appendJsonArray(object.key("diagnostics"), result.diagnostics,
                    [&](const Diagnostic& diagnostic) { appendDiagnostic(json, diagnostic); });
    object.number("warningCount", static_cast<std::int64_t>(result.warningCount));
    if (!result.linked) {
        object.number("startAddress", 0);
        object.number("executionAddress", 0);
        object.key("sections") += "[]";
        return;
    }
    const RunState& state = *result.linked->program;
    object.number("startAddress", state.startAddress);
    object.number("executionAddress", state.executionAddress);
    std::string& sections = object.key("sections");
    sections += '[';
    for (std::size_t s = 0; s < state.SectionList.size(); ++s) {
        const ControlSection& section = *state.SectionList[s];
        sections += s == 0 ? "" : ",";
        JsonObject item(sections);
        item.text("name", section.name.view());
        item.text("file", state.files[section.file].name);
        const MemoryImage& image = *result.linked->image;
        item.number("address", section.loadAddress);
        item.number("imageAddress", image.sectionStarts[s]);
        item.number("length", section.length);
        appendReservedRuns(item.key("reserved"), image, image.sectionStarts[s], section);
    }
    sections += ']';
}

std::string resultJson(const RunResult& result, std::string_view console, std::string_view errors,
                       std::optional<std::string_view> report) {
    std::string json;
    {
        JsonObject object(json);
        appendRunSummary(object, json, result, console, errors);
        if (result.linked) {
            appendSymbols(object.key("symbols"), *result.linked->program);
            appendRelocations(object.key("relocations"), *result.linked);
            appendImage(object, *result.linked);
        } else {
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
        // Only a run of the program (--run) has the member: the document of every other run is
        // as it was.
        if (result.run) {
            appendProgramRun(object.key("run"), *result.run);
        }
    }
    return json;
}

} // namespace zendrel
