// The loader commands of a commands file (-c/--commands), one a line:
//
//   * a comment: any line whose first character that is no blank is `*`
//   INCLUDE name(file)      load section `name` of library `file`, needed or not
//   DELETE name             load no section `name`, not even from an input file
//   CHANGE name1,name2      the external symbol name1 is called name2 wherever it stands
//   LIBRARY file            search `file` as -l does
//   NOCALL name[,name...]   leave these references unresolved: search no library for them
//
// Command words in any case; blanks before a command, between it and its operands and after
// them; names of one to six characters (blanks added up to six). Blank lines are skipped.
//
// A commands file is read by the rules of every file of the run (objfile/source_file): its text
// ends at the first Ctrl-Z or NUL (text after it is warned), every CR is dropped (a CR inside a
// line is warned, and ends the command before it, so that a file of CR-only line ends is read
// command by command), a byte-order mark is named, and a file that holds no text is warned. Its
// text counts against the input limit with the other files', and is kept for the run: a command's
// place is its file, line and column, quoted from that text.
#pragma once

#include <string>
#include <string_view>

#include "common/diagnostic.hpp"
#include "common/disk_interface.hpp"
#include "common/limits.hpp"
#include "objfile/link_requests.hpp"
#include "objfile/run_state.hpp"

namespace zendrel {

// Keeps the commands file `fileName`, whose bytes as read are `fileBytes`, in
// `state.commandFiles` and adds its commands to `requests`; its warnings (no text, text after the
// stop that ends it, a CR inside a line) go to `state.warnings`, placed in it. Raises "Loader
// Command Not Understood" at the first line that is no command, located at its line and column.
void readLoaderCommands(RunState& state, std::string fileBytes, const std::string& fileName,
                        LinkRequests& requests, const DroppedText& dropped = {});

// The same for the file `fileName`, read through `disk`: "Could not read from specified file."
// when it cannot be read, "Input Exceeds 256 MiB" when the run's files would hold more than
// `limit` bytes of text with it.
void readLoaderCommandFile(RunState& state, DiskInterface& disk, const std::string& fileName,
                           LinkRequests& requests, std::size_t limit = maximumInputText);

// The name of the commands file that `place` stands in.
const std::string& commandFileName(const RunState& state, const CommandPlace& place);

// Places `diagnostic` at `place`: its file, line and column (counted in the kept text, as
// RecordLines gives the line: without its CRs), and the line quoted.
void placeAtCommand(Diagnostic& diagnostic, const RunState& state, const CommandPlace& place);

// The line numbers of command places, counted in the kept texts: each answer counts only the
// line ends since the one before when the places come in rising order (the INCLUDE commands of
// a listing), from the file's start otherwise.
class CommandLines {
  public:
    explicit CommandLines(const RunState& state) : state_(state) {}
    [[nodiscard]] std::uint32_t lineOf(const CommandPlace& place);

  private:
    const RunState& state_;
    std::uint32_t at_ = 0;   // the last place asked for
    std::uint32_t line_ = 0; // its line; 0 before the first
    std::size_t file_ = 0;
};

// What the commands read into a LinkRequests give, read at their places in the kept text, which
// the reader checked: the name at `place` (blanks added up to six); the place of the name after
// the next comma of the command (the second of CHANGE, the next of NOCALL), or none; the file
// name of INCLUDE name(file), and its place.
SymbolName commandName(const RunState& state, const CommandPlace& place);
bool nextCommandName(const RunState& state, CommandPlace& place);
std::string_view includedLibrary(const RunState& state, const CommandPlace& place);
CommandPlace includedLibraryPlace(const RunState& state, const CommandPlace& place);

// The names of the NOCALL command at `place`, each given to `take` with its place, in order.
template <typename Take>
void forEachNocallName(const RunState& state, CommandPlace place, Take take) {
    do {
        take(commandName(state, place), place);
    } while (nextCommandName(state, place));
}

} // namespace zendrel
