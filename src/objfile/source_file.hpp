// The input files of a run as pass 1 read them, and the places of records in them. Each file's
// bytes are kept for the whole run, so that every diagnostic quotes the very text that was loaded:
// a pipe or a FIFO cannot be read a second time, and a file changed after it was read must not
// change what is reported.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/diagnostic.hpp"
#include "common/disk_interface.hpp"

namespace zendrel {

struct SourceFile {
    std::string name;  // as given on the command line; empty for a text loaded without a file
    std::string bytes; // exactly as read
};

// Where a record stands: its file, counted from 0 among the run's files, and its line, from 1.
struct SourcePlace {
    std::uint32_t file = 0;
    std::uint32_t line = 0;
};

// The text of an object program whose file holds `bytes`: everything before the first Ctrl-Z or
// NUL.
std::string_view objectText(std::string_view bytes);

// The reading rules every file of a run is held to (object files, libraries and commands files):
//
// Why the file whose bytes as read are `bytes` gives no line at all: nothing but CRs before its
// first Ctrl-Z or NUL ("empty file", "no text before the first NUL or Ctrl-Z", "only CR
// characters"); empty when it holds text.
std::string_view noTextReason(std::string_view bytes);

// The hint for a file whose first line is `line` when it begins with a byte-order mark ("the file
// begins with a UTF-8 byte-order mark (EF BB BF), which is no record; ..."), `unit` saying what
// the file's lines are ("record", "command"); empty otherwise.
std::string byteOrderMarkHint(std::string_view line, std::string_view unit = "record");

// Text after the Ctrl-Z or NUL that ends a file's text (`text`) is never read: the warning for it
// (its line and column at the end of the last line, no file yet), when what `dropped` says
// followed the stop holds more than further stops, blanks and line ends.
std::optional<Diagnostic> textAfterStopWarning(std::string_view text, const DroppedText& dropped);

// The record lines of an object program's text, in order, each with its line number as an editor
// counts lines: a line ends at LF, every CR in it is dropped, and an empty line is skipped.
class RecordLines {
  public:
    explicit RecordLines(std::string_view text) : text_(text) {}
    // The lines of `text` from byte `begin` on, which begins line `lineBefore` + 1.
    RecordLines(std::string_view text, std::size_t begin, std::uint32_t lineBefore)
        : text_(text), begin_(begin), number_(lineBefore) {}

    // The next line that is not empty, and its number; false after the last. The line stays valid
    // until the next call. (Defined here, for pass 1's loop to inline it.)
    bool next(std::string_view& line, std::uint32_t& number);
    // Where the last line given begins in the text.
    [[nodiscard]] std::size_t lineStart() const { return start_; }
    // The text the lines are read from (the offsets of lineStart count in it).
    [[nodiscard]] std::string_view text() const { return text_; }
    // The column, in the last line given, of the character after its first CR when that CR stands
    // before more of the line (as in a file of CR-only line ends); 0 when it has none.
    [[nodiscard]] std::uint32_t innerCrColumn() const { return innerCr_; }

  private:
    std::string_view text_;
    std::size_t begin_ = 0;
    std::size_t start_ = 0;
    std::uint32_t number_ = 0;
    std::uint32_t innerCr_ = 0;
    std::string closedUp_; // a line with a CR anywhere but at its end, without its CRs
};

inline bool RecordLines::next(std::string_view& line, std::uint32_t& number) {
    while (begin_ < text_.size()) {
        ++number_;
        const std::size_t end = std::min(text_.find('\n', begin_), text_.size());
        line = text_.substr(begin_, end - begin_);
        start_ = begin_;
        begin_ = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        innerCr_ = 0;
        if (const std::size_t cr = line.find('\r'); cr != std::string_view::npos) {
            if (line.find_first_not_of('\r', cr) != std::string_view::npos) {
                innerCr_ = static_cast<std::uint32_t>(std::min<std::size_t>(cr + 1, 0xFFFFFFFFU));
            }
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

// The line numbers of places in a text, asked for in rising order: each answer counts only the
// line ends since the one before, so that every record of a file is numbered in one pass.
class LineCounter {
  public:
    explicit LineCounter(std::string_view text) : text_(text) {}
    [[nodiscard]] std::string_view text() const { return text_; }
    // The line, from 1, that holds byte `offset` (at or after every offset asked before).
    std::uint32_t lineAt(std::size_t offset) {
        if (offset > position_) {
            line_ += static_cast<std::uint32_t>(
                std::count(text_.begin() + static_cast<std::ptrdiff_t>(position_),
                           text_.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
            position_ = offset;
        }
        return line_;
    }

  private:
    std::string_view text_;
    std::size_t position_ = 0;
    std::uint32_t line_ = 1;
};

// Line `number` of `text` as RecordLines gives it (CRs dropped); empty when there is none.
std::string recordLineAt(std::string_view text, std::uint32_t number);
// The line of `text` that begins at byte `start`, as RecordLines gives it.
std::string recordLineFrom(std::string_view text, std::size_t start);

} // namespace zendrel
