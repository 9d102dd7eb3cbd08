// The library search path of a run: the folders of -L, then those of the environment variable
// ZENDREL_LIBRARY_PATH (read by the real console, handed to the run as its text), a list of
// folders apart by ':' (';' on Windows, where ':' follows a drive letter).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "driver/options.hpp"
#include "objfile/link_requests.hpp"

namespace zendrel {

#ifdef _WIN32
inline constexpr char folderListSeparator = ';';
#else
inline constexpr char folderListSeparator = ':';
#endif

// The folders of the list `text`, in order; an empty entry (of "a::b", or at either end) names
// none and is left out.
std::vector<std::string> splitFolderList(std::string_view text,
                                         char separator = folderListSeparator);

// The search path of the options' -L folders and the variable's text `variable`.
LibrarySearchPath librarySearchPath(const Options& options, std::string_view variable);

} // namespace zendrel
