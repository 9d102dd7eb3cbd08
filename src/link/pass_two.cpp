#include "link/pass_two.hpp"

#include "link/memory_image.hpp"
#include "link/modification.hpp"
#include "report/report_file.hpp"
#include "report/report_text.hpp"

namespace zendrel {

std::string buildReport(RunState& state) {
    state.currentPass = 2;
    for (const auto& section : state.SectionList) {
        applyModifications(*section, state.ExternalSymbolTable);
    }
    const std::unique_ptr<MemoryImage> image =
        buildMemoryImage(state.SectionList, state.startAddress);
    // The report is assembled in one block of its exact size: nothing is copied as it grows.
    const LoadMap map(state.SectionList, state.ExternalSymbolTable);
    std::string reportText;
    reportText.reserve(map.size() + memoryDumpSize(*image, state.startAddress) +
                       closingLinesSize(state.startAddress, state.executionAddress));
    map.appendTo(reportText);
    appendMemoryDump(reportText, *image, state.startAddress);
    appendClosingLines(reportText, state.startAddress, state.executionAddress);
    return reportText;
}

void runPassTwo(RunState& state, std::ostream& console) {
    const std::string reportText = buildReport(state);
    writeReportFile(console, reportText, "outfile");
}

} // namespace zendrel
