// Pass 1: an object program's text split into record lines, each applied by its record letter to
// the run state (a header creates a section, define, refer and text records fill it, modification
// records are kept for pass 2, an end record moves the load address on).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/disk_interface.hpp"
#include "objfile/run_state.hpp"

namespace zendrel {

// Pass 1 over one object program whose bytes, exactly as stored in the file, are `fileBytes`.
// Sets currentPass to 1, reads the bytes as text (every CR dropped; a Ctrl-Z or a NUL ends the
// text) and applies its records line by line to `state`. Raises a Failure at the first record
// that cannot be applied, the effects of the records before it kept.
void loadObjectText(RunState& state, std::string_view fileBytes);

// Pass 1 over the file `fileName`, read whole through `disk` into `fileBytes`. Raises "Could not
// read from specified file." when it cannot be read.
void loadObjectFile(RunState& state, DiskInterface& disk, const std::string& fileName,
                    std::string& fileBytes);

// The whole of pass 1: sets nextSectionAddress to startAddress and loads every file in order.
// The first failure ends it; the files after the failing one are not read.
void readObjectFiles(RunState& state, DiskInterface& disk,
                     const std::vector<std::string>& fileNames);

} // namespace zendrel
