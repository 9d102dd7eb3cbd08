#include "web/page_result.hpp"

#include <cstddef>

#include "driver/json_object.hpp"
#include "driver/result_json.hpp"
#include "link/relocation_listing.hpp"
#include "report/load_map.hpp"
#include "report/memory_dump.hpp"

namespace zendrel {

namespace {

// The two callbacks share sectionIndex: the first sets it when a section begins, the second stores
// it with the symbols that follow.
void addSymbols(PageResult& page, const RunState& state) {
    std::uint32_t sectionIndex = 0;
    visitLoadMap(
        state.SectionList, state.ExternalSymbolTable,
        [&](std::size_t s) { sectionIndex = static_cast<std::uint32_t>(s); },
        [&](const SymbolEntry& entry) {
            page.symbolNames += entry.name.view();
            // Taken after the name is appended, so this is where the name ends and the next one
            // begins. The array starts with a 0, so one six-byte name gives {0, 6}.
            page.symbolNameAt.push_back(static_cast<std::uint32_t>(page.symbolNames.size()));
            page.symbolSection.push_back(sectionIndex);
            page.symbolAddress.push_back(entry.value);
        });
}

void addRecords(PageResult& page, const LinkedProgram& linked) {
    const std::size_t count = linked.applied.size();
    page.recordAddress.reserve(count);
    page.recordHalfBytes.reserve(count);
    page.recordSection.reserve(count);
    page.recordLine.reserve(count);
    visitModificationRecords(*linked.program, [&](std::size_t s, const ControlSection& /*section*/,
                                                  const ModificationLine& read,
                                                  std::uint32_t line) {
        if (page.recordAddress.size() == count) {
            return; // the records pass 2 did not apply (none in a run that linked)
        }
        page.recordAddress.push_back(static_cast<std::uint32_t>(linked.image->sectionStarts[s]) +
                                     read.record.address);
        page.recordHalfBytes.push_back(static_cast<std::uint8_t>(read.record.halfBytes));
        page.recordSection.push_back(static_cast<std::uint32_t>(s));
        page.recordLine.push_back(line);
    });
}

DumpKind kindOf(ByteState state) {
    switch (state) {
    case ByteState::Loaded:
        return DumpKind::Byte;
    case ByteState::Reserved:
        return DumpKind::Reserved;
    case ByteState::Outside:
        break;
    }
    // Outside and a value that is no enumerator both end here, so the function returns on every
    // path.
    return DumpKind::Outside;
}

// The rows may begin before the program and end after it. A start of 0x1000 with ten bytes gives
// three rows from 0xFF0, so 48 cells, and those with no byte of the image are marked Outside.
DumpRows addDump(PageResult& page, const LinkedProgram& linked) {
    const DumpRows rows = dumpRows(*linked.image, linked.program->startAddress);
    const auto cells = static_cast<std::size_t>(rows.count * 16);
    page.dumpBytes.resize(cells);
    page.dumpKinds.resize(cells);
    for (std::size_t cell = 0; cell < cells; ++cell) {
        const std::int64_t address = rows.first + static_cast<std::int64_t>(cell);
        const DumpKind kind = kindOf(linked.image->stateAt(address));
        page.dumpKinds[cell] = static_cast<std::uint8_t>(kind);
        // The image is asked for a byte only where one was loaded. A 0 here can be a loaded zero
        // or a blank, so dumpBytes must be read together with dumpKinds.
        page.dumpBytes[cell] = kind == DumpKind::Byte ? linked.image->byteAt(address) : 0;
    }
    return rows;
}

} // namespace

void addRecordTexts(PageResult& page, const LinkedProgram& linked) {
    // Starting both members afresh lets the function run again on the same page without doubling
    // the lines.
    page.recordText.clear();
    page.recordTextAt.assign(1, 0);
    page.recordTextAt.reserve(linked.applied.size() + 1);
    const RunState& state = *linked.program;
    linked.applied.forEach(state, [&](const AppliedModification& record) {
        appendRelocationLine(page.recordText, record, state.files[record.section.file].name);
        page.recordTextAt.push_back(static_cast<std::uint32_t>(page.recordText.size()));
    });
}

PageResult pageResult(const RunResult& result, std::string_view console, std::string_view errors,
                      bool wroteReport) {
    PageResult page;
    DumpRows rows;
    if (result.linked) {
        addSymbols(page, *result.linked->program);
        addRecords(page, *result.linked);
        rows = addDump(page, *result.linked);
    }
    {
        // The closing brace of the head is written when object goes out of scope, so the block
        // must end before page is returned.
        JsonObject object(page.head);
        appendRunSummary(object, page.head, result, console, errors);
        object.text("reportFile", result.reportFile);
        object.key("report") += wroteReport ? "true" : "false";
        object.number("dumpFirst", rows.first);
        object.number("dumpRows", rows.count);
    }
    return page;
}

} // namespace zendrel
