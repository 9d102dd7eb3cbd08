#include "objfile/source_file.hpp"

#include <algorithm>

namespace zendrel {

std::string_view objectText(std::string_view bytes) {
    return bytes.substr(0, std::min(bytes.find('\x1A'), bytes.find('\0')));
}

bool RecordLines::next(std::string_view& line, std::uint32_t& number) {
    while (begin_ < text_.size()) {
        ++number_;
        const std::size_t end = std::min(text_.find('\n', begin_), text_.size());
        line = text_.substr(begin_, end - begin_);
        begin_ = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.find('\r') != std::string_view::npos) {
            closedUp_.assign(line);
            closedUp_.erase(std::remove(closedUp_.begin(), closedUp_.end(), '\r'), closedUp_.end());
            line = closedUp_;
        }
        if (!line.empty()) {
            number = number_;
            return true;
        }
    }
    return false;
}

std::string recordLineAt(std::string_view text, std::uint32_t number) {
    // Straight to the line's start: only that line is split as a record line.
    std::size_t begin = 0;
    for (std::uint32_t at = 1; at < number; ++at) {
        begin = text.find('\n', begin);
        if (begin == std::string_view::npos) {
            return {};
        }
        ++begin;
    }
    const std::size_t end = std::min(text.find('\n', begin), text.size());
    RecordLines lines(text.substr(begin, end - begin));
    std::string_view line;
    std::uint32_t found = 0;
    return number > 0 && lines.next(line, found) ? std::string(line) : std::string();
}

} // namespace zendrel
