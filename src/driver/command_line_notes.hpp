// Notes on a failure that only the command line can give: where the start address came from,
// when a section does not fit in memory from it, and a file named twice, when a name is defined
// again by the second reading of the same file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/diagnostic.hpp"
#include "driver/options.hpp"

namespace zendrel {

// Adds those notes to `diagnostic`, the failure's, of a run of the command line read as `options`
// from `startAddress`.
void addCommandLineNotes(Diagnostic& diagnostic, const Options& options, std::int32_t startAddress);

} // namespace zendrel
