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

// Raises the failure `status` stands for, if any.
void raiseFor(WriteStatus status, const ReplacementFile& file, const std::string& fileName) {
    switch (status) {
    case WriteStatus::Written:
        return;
    case WriteStatus::CouldNotCreate:
        failOnFile(fileName, message::couldNotCreateOutput, file.failureReason());
    case WriteStatus::CouldNotWrite:
        failOnFile(fileName, message::couldNotWriteOutput, file.failureReason());
    }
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
    raiseFor(file.commit(), file, fileName);
}

void commitOutputFiles(DiskInterface& disk, std::vector<PendingOutput>& outputs) {
    for (const bool whereItStands : {false, true}) {
        for (PendingOutput& output : outputs) {
            if (output.file->writtenWhereItStands() == whereItStands) {
                if (output.writeText) {
                    output.writeText(*output.file);
                }
                raiseFor(output.file->finish(), *output.file, output.fileName);
            }
        }
    }
    std::vector<ReplacementFile*> files;
    files.reserve(outputs.size());
    for (const PendingOutput& output : outputs) {
        files.push_back(output.file.get());
    }
    const std::size_t placed = disk.placeTogether(files);
    if (placed < outputs.size()) {
        raiseFor(WriteStatus::CouldNotCreate, *outputs[placed].file, outputs[placed].fileName);
    }
}

} // namespace zendrel
