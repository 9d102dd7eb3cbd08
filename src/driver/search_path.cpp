#include "driver/search_path.hpp"

#include <algorithm>

namespace zendrel {

std::vector<std::string> splitFolderList(std::string_view text, char separator) {
    std::vector<std::string> folders;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find(separator), text.size());
        if (end != 0) {
            folders.emplace_back(text.substr(0, end));
        }
        text.remove_prefix(end == text.size() ? end : end + 1);
    }
    return folders;
}

LibrarySearchPath librarySearchPath(const Options& options, std::string_view variable) {
    return {options.libraryFolders, splitFolderList(variable)};
}

} // namespace zendrel
