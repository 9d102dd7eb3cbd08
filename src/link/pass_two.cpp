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
    std::string reportText;
    appendLoadMap(reportText, state.SectionList, state.ExternalSymbolTable);
    appendMemoryDump(reportText, *image, state.startAddress);
    appendClosingLines(reportText, state.startAddress, state.executionAddress);
    return reportText;
}

void runPassTwo(RunState& state, std::ostream& console) {
    const std::string reportText = buildReport(state);
    writeReportFile(console, reportText, "outfile");
}

} // namespace zendrel
