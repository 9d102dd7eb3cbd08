// A diagnostic: where in which file something is wrong, and what. The core fills them in (a
// failure carries one, warnings are collected in a list); the driver prints them on standard
// error in the form editors and terminals read:
//
//   main.obj:3:14: error: Truncated Record: the header ends before its length (columns 14-19)
//       3 | HMAIN  000000
//         |              ^
//
// followed by `note:` lines of the same form where another place matters. Every text that came
// from an input or a file name (the file, the message, the quoted line) is shown through
// terminalText (common/terminal_text), so no byte of the input reaches the terminal raw; a long
// line is quoted as a window around the column, `...` where it is cut:
//
//   big.obj:1:4093: warning: reference number 02 was entered before in this section; ...
//       1 | ...2SYM510 02SYM511 02SYM512 02SYM513 02SYM514 02SYM515 02SYM516 02SYM517 ...
//         |                                            ^
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zendrel {

enum class Severity : std::uint8_t { Error, Warning, Note };

// What a diagnostic is, for a later stage that adds to it or a tool that reads it: set where it is
// raised, so that nothing has to recognise a diagnostic by its text.
enum class DiagnosticKind : std::uint8_t {
    General,              // any other: no stage acts on it
    UnresolvedSymbol,     // "Unresolved External Symbol NAME", and each further unresolved name
    InputFileMissing,     // an input file that does not exist
    WarningsLeftOut,      // the count of the warnings past the most a run shows
    DuplicateSymbol,      // "Duplicate External Symbol NAME"
    SectionExceedsMemory, // "Control Section Exceeds Memory NAME"
    LibraryMissing,       // a library that does not exist
};

// "error", "warning" or "note", as a diagnostic's line names it.
const char* severityName(Severity severity);

struct Diagnostic {
    Severity severity = Severity::Error;
    std::string file;         // the file's name as given; empty when no file is concerned
    std::uint32_t line = 0;   // counted from 1, as an editor counts; 0 when not known
    std::uint32_t column = 0; // counted from 1; 0 when not known
    std::string message;
    // What is quoted of line `line` (when it is known): the whole line, or when it is wider
    // than quotedWidth, the window around the column that is shown. Only that much is kept, so
    // a diagnostic never holds a copy of a long line.
    std::string source;
    std::uint32_t sourceStart = 0; // the bytes of the line cut before `source`
    bool sourceCut = false;        // whether the line goes on past `source`
    std::vector<Diagnostic> notes;
    DiagnosticKind kind = DiagnosticKind::General;
    // The pass a failure happened in, as the console's `Error:` line says it (0: before pass 1,
    // or a warning, whose place says where it was found).
    std::uint8_t pass = 0;
};

// A line that shows in at most this many columns (terminalText's columns, a tab counting one)
// is quoted whole; a wider one is cut to a window of that many columns, of which at most
// windowBefore come before the column's character.
inline constexpr std::size_t quotedWidth = 120;
inline constexpr std::size_t windowBefore = 40;

// A column that stands for the end of the line (one past its last character): set where a
// record is found cut short, and made a number once the line's text is known.
inline constexpr std::uint32_t columnAtLineEnd = 0xFFFFFFFFU;

// Fills in the line's place and text: `line`, what is quoted of `source` (`source`,
// `sourceStart`, `sourceCut`), and a column at the line's end made a number. The column must be
// set before.
void placeOnLine(Diagnostic& diagnostic, std::uint32_t line, std::string_view source);

// An argument of the command line (a -a value, a library's name) as a diagnostic quotes it: whole
// when it shows in at most quotedWidth columns, else its first quotedWidth columns and "...", the
// window a long record line is cut to.
std::string argumentWindow(std::string_view argument);

// The same in single quotes, as a message names an argument: 'NAME'.
std::string quotedArgument(std::string_view argument);

// The quoted line as it is shown after "  LINE | ": `text`, the line's window escaped with `...`
// where it was cut; `caret`, what stands under it up to and with the caret (blanks, and a tab
// under each tab, so it lines up on any terminal; empty without a column); and the bytes of
// `text` from `markBegin` to `markEnd` that show the column's character (none when the column
// lies past the line's end).
struct QuotedLine {
    std::string text;
    std::string caret;
    std::size_t markBegin = 0;
    std::size_t markEnd = 0;
};
QuotedLine quoteLine(const Diagnostic& diagnostic);

// The diagnostic and its notes as lines of text, each ending in "\n". `program` stands in front
// of a diagnostic that concerns no file. With `color`, for a terminal, in the manner of compilers:
// the place bold, "error" red, "warning" magenta, "note" cyan (each bold), the caret green.
std::string formatDiagnostic(const Diagnostic& diagnostic, std::string_view program = "zendrel",
                             bool color = false);

} // namespace zendrel
