// A file the run writes, made the careful way the report is: a replacement file written whole,
// then committed, so that it is never left half-written and an earlier one survives a failure.
// A run that writes several files prepares every one of them before it commits any.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/disk_interface.hpp"

namespace zendrel {

// A new file that will replace `fileName` through `disk`, holding `text` so far. Raises "Could
// not create output file", naming the file, when no such file can be made.
std::unique_ptr<ReplacementFile> prepareOutputFile(DiskInterface& disk, const std::string& fileName,
                                                   std::string_view text = {});

// Puts `file` in the place of `fileName`. Raises "Could not create output file" or "Could not
// write output file", naming the file with the system's reason.
void commitOutputFile(ReplacementFile& file, const std::string& fileName);

} // namespace zendrel
