#include "objfile/loader_commands.hpp"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/failure.hpp"
#include "common/messages.hpp"
#include "common/text_end.hpp"
#include "objfile/library_path.hpp"
#include "objfile/object_reader.hpp"
#include "objfile/source_file.hpp"

namespace zendrel {

namespace {

constexpr std::size_t nameWidth = 6;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// One command being read: its line (as RecordLines gives it, without its CRs) up to the command's
// end, and where in it the reading stands (0-based; columns in diagnostics count from 1). The
// command's part of the line begins at `begin`, which stands at `at` among the bytes of every
// commands file (a CommandPlace).
class CommandLine {
  public:
    CommandLine(std::string_view text, std::size_t begin, std::uint32_t at)
        : text_(text), begin_(begin), at_(at) {}

    [[nodiscard]] std::string_view text() const { return text_; }
    [[nodiscard]] CommandPlace placeAt(std::size_t at) const {
        return {static_cast<std::uint32_t>(at_ + (at - begin_))};
    }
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
        if (stop == at) {
            failAt(at, std::string("a name is missing: ") + what);
        }
        if (stop - at > nameWidth) {
            failAt(at, "a name has at most six characters");
        }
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

    // The names of `at`..`end` separated by commas, each given to `take` with the position it
    // begins at, as it is read (a line of many names holds no list of them but the one made).
    template <typename Take>
    std::size_t namesAt(std::size_t at, std::size_t end, const char* what, Take take) const {
        std::size_t count = 0;
        for (;; ++count) {
            while (at < end && isBlank(text_[at])) {
                ++at;
            }
            std::size_t comma = text_.find(',', at);
            if (comma == std::string_view::npos || comma > end) {
                comma = end;
            }
            take(nameAt(at, comma, what), at);
            if (comma == end) {
                return count + 1;
            }
            at = comma + 1;
        }
    }

  private:
    std::string_view text_;
    std::size_t begin_;
    std::uint32_t at_;
};

// What reading one commands file needs beside the line at hand: the libraries named so far (each
// is searched once), whether the line is the file's first (where a byte-order mark stands), and
// where the file begins among the bytes of every commands file. The file is read twice: first
// only counting the commands of each kind (and failing at the first line that is none), so
// that the second reads them into lists of exactly their size.
struct CommandsRead {
    LinkRequests& requests;
    const std::string& fileName;
    // The libraries named so far, by libraryKey: those before this file's as found (or as given).
    std::unordered_set<std::string> libraries;
    bool firstLine = false;
    bool counting = true;
    std::uint32_t fileStart = 0;
    std::size_t includes = 0;
    std::size_t deletes = 0;
    std::size_t changes = 0;
    std::size_t nocalls = 0;
};

// One command of a kind: counted in the first reading, kept in the second.
void count(const CommandsRead& read, std::size_t& counted, std::vector<CommandPlace>& places,
           CommandPlace place) {
    if (read.counting) {
        ++counted;
    } else {
        places.push_back(place);
    }
}

// Reads the command of one line that is no comment, `at` its first character that is no blank.
void readCommand(const CommandLine& command, std::size_t at, CommandsRead& read) {
    LinkRequests& requests = read.requests;
    const std::string_view text = command.text();
    std::size_t wordEnd = at;
    while (wordEnd < text.size() && std::isalpha(static_cast<unsigned char>(text[wordEnd])) != 0) {
        ++wordEnd;
    }
    std::string word(text.substr(at, wordEnd - at));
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
        const std::string mark =
            read.firstLine && at == 0 ? byteOrderMarkHint(text, "command") : std::string();
        CommandLine::failAt(at, !mark.empty()
                                    ? mark
                                    : "no such command; the commands are INCLUDE, DELETE, CHANGE, "
                                      "LIBRARY and NOCALL, and * begins a comment");
    }
    if (operand == wordEnd || operand == end) {
        CommandLine::failAt(wordEnd,
                            word + " needs " +
                                (word == "INCLUDE"   ? "a section and its library: name(file)"
                                 : word == "CHANGE"  ? "two names: name1,name2"
                                 : word == "LIBRARY" ? "a file name"
                                                     : "a name"));
    }
    if (word == "LIBRARY") {
        if (!read.counting) {
            std::string library(text.substr(operand, end - operand));
            if (read.libraries.insert(libraryKey(library, read.fileName)).second) {
                requests.libraries.push_back(std::move(library));
                requests.libraryPlaces.push_back(command.placeAt(operand));
            }
        }
    } else if (word == "DELETE") {
        command.nameAt(operand, end, "DELETE takes one section name");
        count(read, read.deletes, requests.deletes, command.placeAt(operand));
    } else if (word == "NOCALL") {
        if (read.counting) {
            command.namesAt(operand, end, "NOCALL takes names separated by commas",
                            [](const SymbolName&, std::size_t) {});
        }
        count(read, read.nocalls, requests.nocalls, command.placeAt(operand));
    } else if (word == "CHANGE") {
        std::size_t names = 0;
        std::size_t from = operand;
        command.namesAt(operand, end, "CHANGE takes name1,name2",
                        [&](const SymbolName&, std::size_t at) {
                            if (names == 2) {
                                CommandLine::failAt(at, "CHANGE takes two names: name1,name2");
                            }
                            if (names++ == 0) {
                                from = at;
                            }
                        });
        if (names != 2) {
            CommandLine::failAt(end, "CHANGE takes two names: name1,name2");
        }
        count(read, read.changes, requests.changes, command.placeAt(from));
    } else {
        const std::size_t open = text.find('(', operand);
        if (open == std::string_view::npos || open >= end) {
            CommandLine::failAt(end, "INCLUDE takes name(file): the ( is missing");
        }
        if (text[end - 1] != ')') {
            CommandLine::failAt(end, "INCLUDE takes name(file): the closing ) is missing");
        }
        command.nameAt(operand, open, "INCLUDE takes name(file)");
        if (open + 1 == end - 1) {
            CommandLine::failAt(open + 1, "INCLUDE takes name(file): the file name is missing");
        }
        count(read, read.includes, requests.includes, command.placeAt(operand));
    }
}

// Reads the command, if any, of the part of `line` from `begin` to `end`; `begin` stands at `at`
// among the bytes of every commands file.
void readPart(std::string_view line, std::size_t begin, std::size_t end, std::uint32_t at,
              CommandsRead& read) {
    std::size_t first = begin;
    while (first < end && isBlank(line[first])) {
        ++first;
    }
    if (first < end && line[first] != '*') {
        readCommand(CommandLine(line.substr(0, end), begin, at), first, read);
    }
}

// Reads the commands of one line that RecordLines gave as `line`, from `raw`, the line as the
// file holds it (without its LF), which begins at `at` among the bytes of every commands file: a
// CR inside it ends the command before it.
void readLine(std::string_view line, std::string_view raw, bool innerCr, std::uint32_t at,
              CommandsRead& read) {
    if (!innerCr) {
        readPart(line, 0, line.size(), at, read);
        return;
    }
    if (!raw.empty() && raw.back() == '\r') {
        raw.remove_suffix(1);
    }
    std::size_t begin = 0;
    std::size_t crs = 0; // before the part at hand
    std::size_t in = 0;  // in `line`, which holds no CR
    for (const char c : raw) {
        if (c == '\r') {
            readPart(line, begin, in, static_cast<std::uint32_t>(at + begin + crs), read);
            begin = in;
            ++crs;
        } else {
            ++in;
        }
    }
    readPart(line, begin, line.size(), static_cast<std::uint32_t>(at + begin + crs), read);
}

// A warning of the commands file `file`, at no line.
Diagnostic fileWarning(const std::string& file, std::string message) {
    Diagnostic warning;
    warning.severity = Severity::Warning;
    warning.file = file;
    warning.message = std::move(message);
    return warning;
}

} // namespace

void readLoaderCommands(RunState& state, std::string fileBytes, const std::string& fileName,
                        LinkRequests& requests, const DroppedText& dropped) {
    const std::uint32_t fileStart =
        state.commandFiles.empty()
            ? 0
            : static_cast<std::uint32_t>(state.commandFileStarts.back() +
                                         state.commandFiles.back().bytes.size());
    state.commandFiles.push_back({fileName, std::move(fileBytes)});
    state.commandFileStarts.push_back(fileStart);
    const std::string_view bytes = state.commandFiles.back().bytes;
    if (const std::string_view reason = noTextReason(bytes); !reason.empty()) {
        keepRunWarning(state,
                       fileWarning(fileName, message::commandsFileEmpty + std::string(reason)));
        return;
    }
    const std::string_view text = objectText(bytes);
    CommandsRead read{requests, fileName, {}, false};
    read.fileStart = fileStart;
    const auto readLines = [&] {
        RecordLines lines(text);
        std::string_view line;
        std::uint32_t number = 0;
        bool crTold = false;
        try {
            while (lines.next(line, number)) {
                const std::uint32_t cr = lines.innerCrColumn();
                if (cr != 0 && !crTold && read.counting) {
                    Diagnostic warning = fileWarning(fileName, message::crInsideLine);
                    warning.column = cr;
                    placeOnLine(warning, number, line);
                    keepRunWarning(state, std::move(warning));
                    crTold = true;
                }
                const std::size_t start = lines.lineStart();
                read.firstLine = start == 0;
                readLine(line,
                         text.substr(start, std::min(text.find('\n', start), text.size()) - start),
                         cr != 0, static_cast<std::uint32_t>(fileStart + start), read);
            }
        } catch (Failure& failure) {
            placeOnLine(failure.diagnostic, number, line);
            failure.diagnostic.file = fileName;
            throw;
        }
    };
    readLines(); // counting, and failing at the first line that is no command
    const auto reserve = [](std::vector<CommandPlace>& places, std::size_t more) {
        if (more != 0) {
            places.reserve(places.size() + more);
        }
    };
    reserve(requests.includes, read.includes);
    reserve(requests.deletes, read.deletes);
    reserve(requests.changes, read.changes);
    reserve(requests.nocalls, read.nocalls);
    read.counting = false;
    read.libraries.insert(requests.libraries.begin(), requests.libraries.end());
    readLines();
    if (std::optional<Diagnostic> warning = textAfterStopWarning(text, dropped)) {
        warning->file = fileName;
        keepRunWarning(state, std::move(*warning));
    }
}

void readLoaderCommandFile(RunState& state, DiskInterface& disk, const std::string& fileName,
                           LinkRequests& requests, std::size_t limit) {
    const std::size_t read = inputTextRead(state);
    ReadResult result = disk.readFile(fileName, read < limit ? limit - read : 0);
    if (result.status != ReadStatus::Read) {
        Failure failure = result.status == ReadStatus::TooLarge
                              ? Failure(message::inputTooLarge, 0,
                                        "with this commands file the run's files hold more than "
                                        "256 MiB of text together")
                              : Failure(message::couldNotRead, 0,
                                        (result.reason.empty() ? std::string("it cannot be read")
                                                               : result.reason) +
                                            " (given as a commands file)");
        failure.diagnostic.file = fileName;
        throw failure;
    }
    readLoaderCommands(state, std::move(result.contents), fileName, requests, result.dropped);
}

namespace {

// The commands file that `place` stands in, by its position among the run's.
std::size_t fileOf(const RunState& state, const CommandPlace& place) {
    const auto after =
        std::upper_bound(state.commandFileStarts.begin(), state.commandFileStarts.end(), place.at);
    return static_cast<std::size_t>(after - state.commandFileStarts.begin()) - 1;
}

// The bytes of the commands file `file` from `place` on (its text, then from the first Ctrl-Z or
// NUL on what followed: every reading below stops there, as the reader's did).
std::string_view textFrom(const RunState& state, std::size_t file, const CommandPlace& place) {
    return std::string_view(state.commandFiles[file].bytes)
        .substr(place.at - state.commandFileStarts[file]);
}

std::string_view textFrom(const RunState& state, const CommandPlace& place) {
    return textFrom(state, fileOf(state, place), place);
}

bool endsName(char c) {
    return isBlank(c) || c == ',' || c == '(' || c == ')' || c == '\r' || c == '\n' || endsText(c);
}

// Where the part of a line that holds a command ends: at a CR, the LF or the end of the text.
std::size_t partEnd(std::string_view text) {
    std::size_t end = 0;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n' && !endsText(text[end])) {
        ++end;
    }
    return end;
}

} // namespace

const std::string& commandFileName(const RunState& state, const CommandPlace& place) {
    return state.commandFiles[fileOf(state, place)].name;
}

void placeAtCommand(Diagnostic& diagnostic, const RunState& state, const CommandPlace& place) {
    const std::size_t index = fileOf(state, place);
    const SourceFile& file = state.commandFiles[index];
    const std::string_view text = objectText(file.bytes);
    const std::size_t at = place.at - state.commandFileStarts[index];
    const std::size_t lineStart = at == 0 ? 0 : text.rfind('\n', at - 1) + 1; // npos + 1 is 0
    const auto line =
        static_cast<std::uint32_t>(1 + std::count(text.begin(), text.begin() + lineStart, '\n'));
    const auto crs =
        static_cast<std::size_t>(std::count(text.begin() + lineStart, text.begin() + at, '\r'));
    diagnostic.file = file.name;
    diagnostic.column = static_cast<std::uint32_t>(at - lineStart - crs + 1);
    placeOnLine(diagnostic, line, recordLineAt(text, line));
}

std::uint32_t CommandLines::lineOf(const CommandPlace& place) {
    const std::size_t file = fileOf(state_, place);
    const std::string_view text = state_.commandFiles[file].bytes;
    const std::uint32_t start = state_.commandFileStarts[file];
    if (line_ == 0 || file != file_ || place.at < at_) {
        file_ = file;
        at_ = start;
        line_ = 1;
    }
    line_ += static_cast<std::uint32_t>(
        std::count(text.begin() + (at_ - start), text.begin() + (place.at - start), '\n'));
    at_ = place.at;
    return line_;
}

SymbolName commandName(const RunState& state, const CommandPlace& place) {
    const std::string_view text = textFrom(state, place);
    char name[nameWidth] = {' ', ' ', ' ', ' ', ' ', ' '};
    for (std::size_t i = 0; i < text.size() && i < nameWidth && !endsName(text[i]); ++i) {
        name[i] = text[i];
    }
    return std::string_view(name, nameWidth);
}

bool nextCommandName(const RunState& state, CommandPlace& place) {
    // The name, the blanks after it, its comma: the reader checked that nothing else stands there.
    const std::string_view text = textFrom(state, place);
    std::size_t at = 0;
    while (at < text.size() && !endsName(text[at])) {
        ++at;
    }
    while (at < text.size() && isBlank(text[at])) {
        ++at;
    }
    if (at == text.size() || text[at] != ',') {
        return false;
    }
    ++at;
    while (at < text.size() && isBlank(text[at])) {
        ++at;
    }
    place.at += static_cast<std::uint32_t>(at);
    return true;
}

CommandPlace includedLibraryPlace(const RunState& state, const CommandPlace& place) {
    return {place.at + static_cast<std::uint32_t>(textFrom(state, place).find('(') + 1)};
}

std::string_view includedLibrary(const RunState& state, const CommandPlace& place) {
    const std::string_view text = textFrom(state, includedLibraryPlace(state, place));
    std::size_t end = partEnd(text);
    while (end > 0 && isBlank(text[end - 1])) {
        --end;
    }
    return text.substr(0, end - 1); // without its )
}

} // namespace zendrel
