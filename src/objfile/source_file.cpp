/*
 * Cuts a file's bytes down to its program text and fetches single lines again, by number or by
 * offset, through RecordLines.
 */
#include "objfile/source_file.hpp"

#include <algorithm>

#include "common/text_end.hpp"

namespace zendrel {

std::string_view objectText(std::string_view bytes) {
    return bytes.substr(0, textLength(bytes));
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
    // Number 0 skips the loop as 1 does, so without this test it would return the first line.
    return number > 0 ? recordLineFrom(text, begin) : std::string();
}

std::string recordLineFrom(std::string_view text, std::size_t start) {
    if (start > text.size()) {
        return {};
    }
    const std::size_t end = std::min(text.find('\n', start), text.size());
    // Cut at the LF first: given the whole rest, next() would skip an empty line and return a
    // later one.
    RecordLines lines(text.substr(start, end - start));
    std::string_view line;
    std::uint32_t number = 0;
    return lines.next(line, number) ? std::string(line) : std::string();
}

} // namespace zendrel
