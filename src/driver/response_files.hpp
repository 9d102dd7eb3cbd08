// Response files: an argument @FILE stands for the arguments FILE holds, as the GNU toolchain
// reads them. Blanks, tabs and line ends separate arguments; single and double quotes keep what
// stands between them as one argument (an empty pair is an empty argument); a backslash takes the
// character after it as it is, inside quotes too. An argument that begins with '@' in a response
// file is read the same way, so response files nest.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/diagnostic.hpp"
#include "common/disk_interface.hpp"

namespace zendrel {

// The arguments a response file's text holds, at most `limit` of them (the first ones).
std::vector<std::string> splitResponseText(std::string_view text,
                                           std::size_t limit = static_cast<std::size_t>(-1));

// At most this many response files are read for one command line, and it may come to at most
// this many arguments: past either it is refused (nested files that each name the next several
// times would otherwise grow without end).
inline constexpr std::size_t responseFileLimit = 1000;
inline constexpr std::size_t responseArgumentLimit = 1000000;

struct ExpandedArguments {
    std::vector<std::string> arguments;
    // Why the arguments could not be expanded (a file that cannot be read, a file that names
    // itself, too many): the arguments are then those expanded up to it.
    std::optional<Diagnostic> failure;
};

// `arguments` with every argument "@FILE" (FILE not empty) replaced by the arguments of FILE,
// read through `disk`.
ExpandedArguments expandResponseFiles(const std::vector<std::string>& arguments,
                                      DiskInterface& disk);

} // namespace zendrel
