/*
 * Carries a loaded RunState through pass 2: linkSections patches the sections and builds the
 * image, then a load map, the memory dump and the closing lines go through one ReportWriter.
 * buildReport and runPassTwo share these steps and differ only in where the text goes.
 */
#include "link/pass_two.hpp"

#include "link/modification.hpp"
#include "report/report_file.hpp"

namespace zendrel {

std::unique_ptr<MemoryImage> linkSections(RunState& state) {
    // Set before any work, so it already reads 2 if a later step throws.
    state.currentPass = 2;
    std::vector<const SymbolEntry*> resolved;
    for (const auto& section : state.SectionList) {
        applyModifications(*section, state.ExternalSymbolTable, resolved);
    }
    return buildMemoryImage(state.SectionList, state.startAddress);
}

void writeReport(ReportWriter& writer, const LoadMap& map, const RunState& state,
                 const MemoryImage& image) {
    map.writeTo(writer);
    writeMemoryDump(writer, image, state.startAddress);
    writeClosingLines(writer, state.startAddress, state.executionAddress);
}

std::size_t reportSize(const LoadMap& map, const RunState& state, const MemoryImage& image) {
    // One term for each part writeReport writes; change the two together, since the size is
    // computed before any text is produced.
    return map.size() + memoryDumpSize(image, state.startAddress) +
           closingLinesSize(state.startAddress, state.executionAddress);
}

std::string buildReport(RunState& state) {
    const std::unique_ptr<MemoryImage> image = linkSections(state);
    const LoadMap map(state.SectionList, state.ExternalSymbolTable);
    std::string reportText;
    appendWritten(reportText, reportSize(map, state, *image),
                  [&](ReportWriter& writer) { writeReport(writer, map, state, *image); });
    return reportText;
}

void runPassTwo(RunState& state, std::ostream& console) {
    const std::unique_ptr<MemoryImage> image = linkSections(state);
    const LoadMap map(state.SectionList, state.ExternalSymbolTable);
    // The lambda holds map, state and image by reference, so they must outlive this call.
    writeReportFile(console, "outfile", reportSize(map, state, *image),
                    [&](ReportWriter& writer) { writeReport(writer, map, state, *image); });
}

} // namespace zendrel
