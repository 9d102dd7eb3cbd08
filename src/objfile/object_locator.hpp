// Places a failure's diagnostic needs but the successful path does not keep, found again when the
// failure is reported: where a name was first entered in the symbol table, and the line of a
// modification record that pass 2 refuses. Both read the files' text once more, by the same
// rules as pass 1 (the text ends at the first Ctrl-Z or NUL, CRs dropped, lines counted as an
// editor counts them).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/disk_interface.hpp"
#include "common/failure.hpp"

namespace zendrel {

// Completes `failure` by its PendingLocation: reads the files it concerns through `disk` (their
// names are `fileNames`, in the run's order), except file `failure.pending.file` when its bytes
// are `heldBytes` (non-empty). A file that cannot be read again leaves its place as it was.
void locateFailure(Failure& failure, DiskInterface& disk, const std::vector<std::string>& fileNames,
                   std::string_view heldBytes = {});

} // namespace zendrel
