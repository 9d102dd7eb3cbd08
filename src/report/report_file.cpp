#include "report/report_file.hpp"

#include <cstddef>

#include "report/load_map.hpp"
#include "report/memory_dump.hpp"
#include "report/output_file.hpp"

namespace zendrel {

namespace {

// The whole report, through `spill` when one is given.
void appendReport(std::string& reportText, const RunState& state, const MemoryImage& image,
                  const Spill& spill) {
    appendLoadMap(reportText, state.SectionList, state.ExternalSymbolTable, spill);
    appendMemoryDump(reportText, image, state.startAddress, spill);
    appendClosingLines(reportText, state.startAddress, state.executionAddress);
}

} // namespace

std::string buildReport(const RunState& state, const MemoryImage& image) {
    std::string reportText;
    appendReport(reportText, state, image, {});
    return reportText;
}

void writeReportFile(DiskInterface& disk, const std::string& fileName, const RunState& state,
                     const MemoryImage& image) {
    const std::unique_ptr<ReplacementFile> file = prepareOutputFile(disk, fileName);
    writeReportText(*file, state, image);
    commitOutputFile(*file, fileName);
}

void writeReportText(ReplacementFile& file, const RunState& state, const MemoryImage& image) {
    // A report of a megabyte or more goes out in blocks of 64 KiB instead of being held whole.
    constexpr std::size_t blockSize = std::size_t{64} * 1024;
    std::string reportText;
    reportText.reserve(blockSize + 256);
    appendReport(reportText, state, image, [&](std::string& text) {
        if (text.size() >= blockSize) {
            file.write(text);
            text.clear();
        }
    });
    file.write(reportText);
}

} // namespace zendrel
