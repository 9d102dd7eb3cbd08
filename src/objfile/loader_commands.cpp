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
#include "objfile/object_reader.hpp"
#include "objfile/source_file.hpp"

namespace zendrel {

namespace {

constexpr std::size_t nameWidth = 6;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// One command being read: its line (as RecordLines gives it) up to the command's end, and where
// in it the reading stands (0-based; columns in diagnostics count from 1).
class CommandLine {
  public:
    CommandLine(std::string_view text, std::uint32_t file, std::uint32_t line)
        : text_(text), file_(file), line_(line) {}

    [[nodiscard]] std::string_view text() const { return text_; }
    [[nodiscard]] CommandPlace placeAt(std::size_t at) const {
        return {file_, line_, static_cast<std::uint32_t>(at + 1)};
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
    std::uint32_t file_;
    std::uint32_t line_;
};

// What reading one commands file needs beside the line at hand: the libraries named so far (each
// is searched once), and whether the line is the file's first (where a byte-order mark stands).
struct CommandsRead {
    LinkRequests& requests;
    std::unordered_set<std::string> libraries;
    bool firstLine = false;
};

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
        std::string library(text.substr(operand, end - operand));
        if (read.libraries.insert(library).second) {
            requests.libraries.push_back(std::move(library));
            requests.libraryPlaces.push_back(command.placeAt(operand));
        }
    } else if (word == "DELETE") {
        requests.deletes.push_back({command.nameAt(operand, end, "DELETE takes one section name"),
                                    command.placeAt(operand)});
    } else if (word == "NOCALL") {
        command.namesAt(operand, end, "NOCALL takes names separated by commas",
                        [&](const SymbolName& name, std::size_t at) {
                            requests.nocalls.push_back({name, command.placeAt(at)});
                        });
    } else if (word == "CHANGE") {
        std::vector<std::pair<SymbolName, std::size_t>> names;
        command.namesAt(operand, end, "CHANGE takes name1,name2",
                        [&](const SymbolName& name, std::size_t at) {
                            if (names.size() == 2) {
                                CommandLine::failAt(at, "CHANGE takes two names: name1,name2");
                            }
                            names.emplace_back(name, at);
                        });
        if (names.size() != 2) {
            CommandLine::failAt(end, "CHANGE takes two names: name1,name2");
        }
        requests.changes.push_back({names[0].first, names[1].first,
                                    command.placeAt(names[0].second),
                                    static_cast<std::uint32_t>(names[1].second + 1)});
    } else {
        const std::size_t open = text.find('(', operand);
        if (open == std::string_view::npos || open >= end) {
            CommandLine::failAt(end, "INCLUDE takes name(file): the ( is missing");
        }
        if (text[end - 1] != ')') {
            CommandLine::failAt(end, "INCLUDE takes name(file): the closing ) is missing");
        }
        const SymbolName name = command.nameAt(operand, open, "INCLUDE takes name(file)");
        if (open + 1 == end - 1) {
            CommandLine::failAt(open + 1, "INCLUDE takes name(file): the file name is missing");
        }
        requests.includes.push_back({name, std::string(text.substr(open + 1, end - 1 - (open + 1))),
                                     command.placeAt(operand),
                                     static_cast<std::uint32_t>(open + 2)});
    }
}

// Reads the command, if any, of the part of `line` from `begin` to `end`.
void readPart(std::string_view line, std::size_t begin, std::size_t end, std::uint32_t file,
              std::uint32_t number, CommandsRead& read) {
    while (begin < end && isBlank(line[begin])) {
        ++begin;
    }
    if (begin < end && line[begin] != '*') {
        readCommand(CommandLine(line.substr(0, end), file, number), begin, read);
    }
}

// Reads the commands of one line that RecordLines gave as `line`, from `raw`, the line as the
// file holds it (without its LF): a CR inside it ends the command before it.
void readLine(std::string_view line, std::string_view raw, bool innerCr, std::uint32_t file,
              std::uint32_t number, CommandsRead& read) {
    if (!innerCr) {
        readPart(line, 0, line.size(), file, number, read);
        return;
    }
    if (!raw.empty() && raw.back() == '\r') {
        raw.remove_suffix(1);
    }
    std::size_t begin = 0;
    std::size_t at = 0; // in `line`, which holds no CR
    for (const char c : raw) {
        if (c == '\r') {
            readPart(line, begin, at, file, number, read);
            begin = at;
        } else {
            ++at;
        }
    }
    readPart(line, begin, line.size(), file, number, read);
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
    state.commandFiles.push_back({fileName, std::move(fileBytes)});
    const auto file = static_cast<std::uint32_t>(state.commandFiles.size() - 1);
    const std::string_view bytes = state.commandFiles.back().bytes;
    if (const std::string_view reason = noTextReason(bytes); !reason.empty()) {
        keepRunWarning(state,
                       fileWarning(fileName, message::commandsFileEmpty + std::string(reason)));
        return;
    }
    const std::string_view text = objectText(bytes);
    CommandsRead read{requests, {requests.libraries.begin(), requests.libraries.end()}, false};
    RecordLines lines(text);
    std::string_view line;
    std::uint32_t number = 0;
    bool crTold = false;
    try {
        while (lines.next(line, number)) {
            const std::uint32_t cr = lines.innerCrColumn();
            if (cr != 0 && !crTold) {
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
                     cr != 0, file, number, read);
        }
    } catch (Failure& failure) {
        placeOnLine(failure.diagnostic, number, line);
        failure.diagnostic.file = fileName;
        throw;
    }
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

const std::string& commandFileName(const RunState& state, const CommandPlace& place) {
    return state.commandFiles[place.file].name;
}

void placeAtCommand(Diagnostic& diagnostic, const RunState& state, const CommandPlace& place) {
    const SourceFile& file = state.commandFiles[place.file];
    diagnostic.file = file.name;
    diagnostic.column = place.column;
    placeOnLine(diagnostic, place.line, recordLineAt(objectText(file.bytes), place.line));
}

} // namespace zendrel
