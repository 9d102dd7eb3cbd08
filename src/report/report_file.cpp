#include "report/report_file.hpp"

#include <cstddef>

#include "common/failure.hpp"
#include "common/messages.hpp"
#include "report/load_map.hpp"
#include "report/memory_dump.hpp"

namespace zendrel {

namespace {

// The whole report, through `spill` when one is given.
void appendReport(std::string& reportText, const RunState& state, const MemoryImage& image,
                  const Spill& spill) {
    appendLoadMap(reportText, state.SectionList, state.ExternalSymbolTable, spill);
    appendMemoryDump(reportText, image, state.startAddress, spill);
    appendClosingLines(reportText, state.startAddress, state.executionAddress);
}

// A failure of the report's file: its name and the system's reason go with it.
[[noreturn]] void failOnFile(const std::string& fileName, const char* message,
                             const std::string& reason) {
    Failure failure(message, 0, reason);
    failure.diagnostic.file = fileName;
    throw failure;
}

} // namespace

std::string buildReport(const RunState& state, const MemoryImage& image) {
    std::string reportText;
    appendReport(reportText, state, image, {});
    return reportText;
}

void writeReportFile(DiskInterface& disk, const std::string& fileName, const RunState& state,
                     const MemoryImage& image) {
    const std::unique_ptr<ReplacementFile> file = disk.createReplacement(fileName);
    if (!file) {
        failOnFile(fileName, message::couldNotCreateOutput, disk.failureReason());
    }
    // A report of a megabyte or more goes out in blocks of 64 KiB instead of being held whole.
    constexpr std::size_t blockSize = std::size_t{64} * 1024;
    std::string reportText;
    reportText.reserve(blockSize + 256);
    appendReport(reportText, state, image, [&](std::string& text) {
        if (text.size() >= blockSize) {
            file->write(text);
            text.clear();
        }
    });
    file->write(reportText);
    switch (file->commit()) {
    case WriteStatus::Written:
        return;
    case WriteStatus::CouldNotCreate:
        failOnFile(fileName, message::couldNotCreateOutput, file->failureReason());
    case WriteStatus::CouldNotWrite:
        failOnFile(fileName, message::couldNotWriteOutput, file->failureReason());
    }
}

} // namespace zendrel
