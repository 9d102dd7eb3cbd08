// The files a run writes, made the careful way the report is: each a replacement file written
// whole, then committed, so that it is never left half-written and an earlier one survives a
// failure. A run's files are committed as one: every one written and finished before the first
// takes its place, then all put in place together, so that a run leaves either every earlier
// file as it was or every new one.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/disk_interface.hpp"

namespace zendrel {

// A new file that will replace `fileName` through `disk`, holding `text` so far. Raises "Could
// not create output file", naming the file, when no such file can be made.
std::unique_ptr<ReplacementFile> prepareOutputFile(DiskInterface& disk, const std::string& fileName,
                                                   std::string_view text = {});

// Puts `file` alone in the place of `fileName`. Raises "Could not create output file" or "Could
// not write output file", naming the file with the system's reason.
void commitOutputFile(ReplacementFile& file, const std::string& fileName);

// One file of a run's set: its name, the replacement made for it (prepareOutputFile) and what
// writes its text there.
struct PendingOutput {
    std::string fileName;
    std::unique_ptr<ReplacementFile> file;
    std::function<void(ReplacementFile&)> writeText;
};

// Commits every file of `outputs` as one, in three steps:
// 1. each file that replaces another is written and finished (on disk, every failure seen);
// 2. then each written where it stands (a device, a FIFO, standard output, a file rewritten in
//    place), which cannot be undone, is written and finished, in order;
// 3. then all are put in place together (DiskInterface::placeTogether).
// The first failure raises "Could not write output file" or "Could not create output file",
// naming its file: one in step 1 or 2 leaves every replaced file as it was.
void commitOutputFiles(DiskInterface& disk, std::vector<PendingOutput>& outputs);

} // namespace zendrel
