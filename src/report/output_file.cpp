/*
 * Turns the two steps of replacing a file into calls that either succeed or throw a Failure
 * carrying the file's name and the system's reason.
 */
#include "report/output_file.hpp"

#include "common/failure.hpp"
#include "common/messages.hpp"

namespace zendrel {

namespace {

// A failure of an output's file: its name and the system's reason go with it.
[[noreturn]] void failOnFile(const std::string& fileName, const char* message,
                             const std::string& reason) {
    Failure failure(message, 0, reason);
    failure.diagnostic.file = fileName;
    throw failure;
}

} // namespace

std::unique_ptr<ReplacementFile> prepareOutputFile(DiskInterface& disk, const std::string& fileName,
                                                   std::string_view text) {
    std::unique_ptr<ReplacementFile> file = disk.createReplacement(fileName);
    if (!file) {
        // Without a replacement there is no file object to ask, so the reason comes from the disk;
        // a failed commit takes it from the file.
        failOnFile(fileName, message::couldNotCreateOutput, disk.failureReason());
    }
    if (!text.empty()) {
        file->write(text);
    }
    return file;
}

void commitOutputFile(ReplacementFile& file, const std::string& fileName) {
    switch (file.commit()) {
    case WriteStatus::Written:
        return;
    case WriteStatus::CouldNotCreate:
        // failOnFile never returns, so this case cannot run on into the next one.
        failOnFile(fileName, message::couldNotCreateOutput, file.failureReason());
    case WriteStatus::CouldNotWrite:
        failOnFile(fileName, message::couldNotWriteOutput, file.failureReason());
    }
}

} // namespace zendrel
