/*
 * Turns the text of a commands file into entries added to a LinkRequests. Each line that is
 * neither blank nor a comment is split into a command word and an operand, and the operand is then
 * read by the rules of that command. The parsing code knows only columns, so a failure starts with
 * a column and gains its line and file on the way out. Entries are appended as lines are read:
 * several files can fill the same requests, and a failure leaves the entries of earlier lines in
 * place.
 */
#include "driver/loader_commands.hpp"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "common/failure.hpp"
#include "common/limits.hpp"
#include "common/messages.hpp"
#include "objfile/source_file.hpp"

namespace zendrel {

namespace {

// Names are padded to this width with blanks, as the name fields of SIC/XE object records are.
constexpr std::size_t nameWidth = 6;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// One command line being read: its text and where in it the reading stands (0-based; columns
// in diagnostics count from 1).
class CommandLine {
  public:
    // The text and the file name are not copied, so both must outlive this object;
    // readLoaderCommands makes one for the length of a single call.
    CommandLine(std::string_view text, const std::string& file, std::uint32_t line)
        : text_(text), file_(file), line_(line) {}

    [[nodiscard]] std::string_view text() const { return text_; }
    // Copies the line's text, so that the place can still quote the command after the file's
    // contents are gone.
    [[nodiscard]] CommandPlace placeAt(std::size_t at) const {
        return {file_, line_, static_cast<std::uint32_t>(at + 1), std::string(text_)};
    }
    // Static because it needs only the column; readLoaderCommands adds the line and the file.
    [[noreturn]] static void failAt(std::size_t at, const std::string& detail) {
        fail(message::commandNotUnderstood, static_cast<std::uint32_t>(at + 1), detail);
    }

    // A name of one to six characters, none of them a blank or one of ",()", at `at`; blanks
    // added up to six.
    SymbolName nameAt(std::size_t at, std::size_t end, const char* what) const {
        std::size_t stop = at;
        while (stop < end && !isBlank(text_[stop]) && text_[stop] != ',' && text_[stop] != '(' &&
               text_[stop] != ')') {
            ++stop;
        }
        // Also catches an empty place in a list, such as the second name of "A,,B".
        if (stop == at) {
            failAt(at, std::string("a name is missing: ") + what);
        }
        if (stop - at > nameWidth) {
            failAt(at, "a name has at most six characters");
        }
        // Only blanks may stand between the name and `end`. "DELETE SQRT X" fails at column 13,
        // where the X is.
        std::size_t after = stop;
        while (after < end && isBlank(text_[after])) {
            ++after;
        }
        if (after != end) {
            failAt(after, std::string("unexpected text after the name: ") + what);
        }
        std::string name(text_.substr(at, stop - at));
        name.resize(nameWidth, ' ');
        return name;
    }

    // The names of `at`..`end` separated by commas, each with the column it begins at.
    std::vector<std::pair<SymbolName, std::size_t>> namesAt(std::size_t at, std::size_t end,
                                                            const char* what) const {
        std::vector<std::pair<SymbolName, std::size_t>> names;
        for (;;) {
            // Skipped first, so that the column kept is that of the name and not of the blank
            // after a comma.
            while (at < end && isBlank(text_[at])) {
                ++at;
            }
            std::size_t comma = text_.find(',', at);
            // The search runs to the end of the text, so a comma beyond `end` counts as none, and
            // the name is the last.
            if (comma == std::string_view::npos || comma > end) {
                comma = end;
            }
            names.emplace_back(nameAt(at, comma, what), at);
            if (comma == end) {
                return names;
            }
            // After a trailing comma `at` equals `end`, and the next round fails with a missing
            // name instead of ignoring the comma.
            at = comma + 1;
        }
    }

  private:
    std::string_view text_;
    const std::string& file_;
    std::uint32_t line_;
};

// Reads the command of one line that is no comment, `at` its first character that is no blank.
void readCommand(const CommandLine& command, std::size_t at, LinkRequests& requests) {
    const std::string_view text = command.text();
    std::size_t wordEnd = at;
    // The cast matters: isalpha is undefined for negative values, which a plain char may hold.
    while (wordEnd < text.size() && std::isalpha(static_cast<unsigned char>(text[wordEnd])) != 0) {
        ++wordEnd;
    }
    std::string word(text.substr(at, wordEnd - at));
    // Only the command word is folded to upper case, so "include" works while names and file names
    // keep their case.
    for (char& c : word) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    std::size_t end = text.size();
    while (end > wordEnd && isBlank(text[end - 1])) {
        --end;
    }
    std::size_t operand = wordEnd;
    while (operand < end && isBlank(text[operand])) {
        ++operand;
    }
    const bool known = word == "INCLUDE" || word == "DELETE" || word == "CHANGE" ||
                       word == "LIBRARY" || word == "NOCALL";
    if (!known) {
        CommandLine::failAt(at,
                            "no such command; the commands are INCLUDE, DELETE, CHANGE, LIBRARY "
                            "and NOCALL, and * begins a comment");
    }
    // A word with nothing after it, or with text joined to it as in "DELETE(X", has no operand;
    // the failure points just past the word.
    if (operand == wordEnd || operand == end) {
        CommandLine::failAt(wordEnd,
                            word + " needs " +
                                (word == "INCLUDE"   ? "a section and its library: name(file)"
                                 : word == "CHANGE"  ? "two names: name1,name2"
                                 : word == "LIBRARY" ? "a file name"
                                                     : "a name"));
    }
    if (word == "LIBRARY") {
        // The rest of the line is the file name, with any inner blanks or commas. Appending
        // matters: linkRequests takes the entries after those of the options to be the ones named
        // by commands.
        requests.libraries.emplace_back(text.substr(operand, end - operand));
    } else if (word == "DELETE") {
        requests.deletes.push_back({command.nameAt(operand, end, "DELETE takes one section name"),
                                    command.placeAt(operand)});
    } else if (word == "NOCALL") {
        // The whole list is read before the first entry is added, so a bad name in it adds none of
        // them.
        for (const auto& [name, column] :
             command.namesAt(operand, end, "NOCALL takes names separated by commas")) {
            requests.nocalls.push_back({name, command.placeAt(column)});
        }
    } else if (word == "CHANGE") {
        const auto names = command.namesAt(operand, end, "CHANGE takes name1,name2");
        if (names.size() != 2) {
            // A lone name fails at the end of the line, where the second belongs; a surplus fails
            // at the third name.
            CommandLine::failAt(names.size() < 2 ? end : names[2].second,
                                "CHANGE takes two names: name1,name2");
        }
        // One place holds one column, so the second name's is kept beside it, counted from 1: in
        // "CHANGE A,B" it is 10.
        requests.changes.push_back({names[0].first, names[1].first,
                                    command.placeAt(names[0].second),
                                    static_cast<std::uint32_t>(names[1].second + 1)});
    } else {
        // The first ( ends the section name and the line's last character must be the ), so a file
        // name may contain parentheses itself.
        const std::size_t open = text.find('(', operand);
        if (open == std::string_view::npos || open >= end) {
            CommandLine::failAt(end, "INCLUDE takes name(file): the ( is missing");
        }
        // This also refuses a line ending in its only (, which keeps the length computed below
        // from going under zero.
        if (text[end - 1] != ')') {
            CommandLine::failAt(end, "INCLUDE takes name(file): the closing ) is missing");
        }
        const SymbolName name = command.nameAt(operand, open, "INCLUDE takes name(file)");
        if (open + 1 == end - 1) {
            CommandLine::failAt(open + 1, "INCLUDE takes name(file): the file name is missing");
        }
        // In "INCLUDE SQRT(lib.obj)" open is 12 and end is 21, so the file name is the 7
        // characters from 13.
        requests.includes.push_back({name, std::string(text.substr(open + 1, end - 1 - (open + 1))),
                                     command.placeAt(operand)});
    }
}

} // namespace

void readLoaderCommands(std::string_view text, const std::string& fileName,
                        LinkRequests& requests) {
    RecordLines lines(text);
    // Declared outside the try block so that the handler still has the line being read when a
    // command failed.
    std::string_view line;
    std::uint32_t number = 0;
    try {
        while (lines.next(line, number)) {
            std::size_t at = 0;
            while (at < line.size() && isBlank(line[at])) {
                ++at;
            }
            // A * begins a comment only as the first character that is no blank; later in a line
            // it belongs to the command.
            if (at < line.size() && line[at] != '*') {
                readCommand(CommandLine(line, fileName, number), at, requests);
            }
        }
    } catch (Failure& failure) {
        // The failure is caught by reference and changed in place, so the bare throw passes on the
        // same object with its line and file.
        placeOnLine(failure.diagnostic, number, line);
        failure.diagnostic.file = fileName;
        throw;
    }
}

void readLoaderCommandFile(DiskInterface& disk, const std::string& fileName,
                           LinkRequests& requests) {
    const ReadResult read = disk.readFile(fileName, maximumInputText);
    // Any status but Read ends the run's reading of commands. The failure names the file but no
    // line, and says the file was given for commands, since the same run also reads object files
    // and libraries.
    if (read.status != ReadStatus::Read) {
        Failure failure(message::couldNotRead, 0,
                        (read.reason.empty() ? std::string("it cannot be read") : read.reason) +
                            " (given as a commands file)");
        failure.diagnostic.file = fileName;
        throw failure;
    }
    readLoaderCommands(objectText(read.contents), fileName, requests);
}

} // namespace zendrel
