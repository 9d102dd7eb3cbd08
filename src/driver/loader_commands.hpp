// The loader commands of a commands file (-c/--commands), one a line:
//
//   * a comment: any line whose first character that is no blank is `*`
//   INCLUDE name(file)      load section `name` of library `file`, needed or not
//   DELETE name             load no section `name`, not even from an input file
//   CHANGE name1,name2      the external symbol name1 is called name2 wherever it stands
//   LIBRARY file            search `file` as -l does
//   NOCALL name[,name...]   leave these references unresolved: search no library for them
//
// Command words in any case; blanks before a command, between it and its operands and after
// them; names of one to six characters (blanks added up to six). Blank lines are skipped.
#pragma once

#include <string>
#include <string_view>

#include "common/disk_interface.hpp"
#include "objfile/link_requests.hpp"

namespace zendrel {

// Adds the commands of `text`, the file `fileName`'s text, to `requests`. Raises "Loader Command
// Not Understood" at the first line that is no command, located at its line and column.
void readLoaderCommands(std::string_view text, const std::string& fileName, LinkRequests& requests);

// The same for the file `fileName`, read through `disk`: "Could not read from specified file."
// when it cannot be read.
void readLoaderCommandFile(DiskInterface& disk, const std::string& fileName,
                           LinkRequests& requests);

} // namespace zendrel
