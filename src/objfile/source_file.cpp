#include "objfile/source_file.hpp"

#include <algorithm>
#include <utility>

#include "common/messages.hpp"
#include "common/text_end.hpp"

namespace zendrel {

std::string_view objectText(std::string_view bytes) {
    return bytes.substr(0, textLength(bytes));
}

std::string_view noTextReason(std::string_view bytes) {
    const std::string_view text = objectText(bytes);
    if (text.find_first_not_of('\r') != std::string_view::npos) {
        return {};
    }
    return text.size() < bytes.size() ? "no text before the first NUL or Ctrl-Z"
           : text.empty()             ? "empty file"
                                      : "only CR characters";
}

std::string byteOrderMarkHint(std::string_view line, std::string_view unit) {
    std::string what;
    if (line.substr(0, 3) == "\xEF\xBB\xBF") {
        what.append("a UTF-8 byte-order mark (EF BB BF), which is no ").append(unit);
    } else if (line.substr(0, 2) == "\xFF\xFE" || line.substr(0, 2) == "\xFE\xFF") {
        what = "a UTF-16 byte-order mark: its text is UTF-16, not ASCII";
    } else {
        return {};
    }
    return "the file begins with " + what +
           "; save it as plain ASCII, or as UTF-8 without a byte-order mark";
}

std::optional<Diagnostic> textAfterStopWarning(std::string_view text, const DroppedText& dropped) {
    const std::size_t last = text.find_last_not_of("\r\n");
    if (!dropped.text || last == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t before = text.rfind('\n', last);
    const std::size_t begin = before == std::string_view::npos ? 0 : before + 1;
    const std::string line = recordLineFrom(text, begin);
    Diagnostic warning;
    warning.severity = Severity::Warning;
    warning.column =
        static_cast<std::uint32_t>(std::min<std::size_t>(line.size() + 1, 0xFFFFFFFEU));
    warning.message = message::textAfterStop +
                      std::string(dropped.stop == '\0' ? "a NUL" : "a Ctrl-Z") + " byte: the " +
                      std::to_string(dropped.bytes) + " bytes after it are not read";
    placeOnLine(
        warning,
        static_cast<std::uint32_t>(
            std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(begin), '\n') + 1),
        line);
    return warning;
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
