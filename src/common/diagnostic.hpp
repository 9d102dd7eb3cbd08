// A diagnostic: where in which file something is wrong, and what. The core fills them in (a
// failure carries one, warnings are collected in a list); the driver prints them on standard
// error in the form editors and terminals read:
//
//   main.obj:3:14: error: Truncated Record: the header ends before its length (columns 14-19)
//       3 | HMAIN  000000
//         |              ^
//
// followed by `note:` lines of the same form where another place matters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zendrel {

enum class Severity : std::uint8_t { Error, Warning, Note };

// "error", "warning" or "note", as a diagnostic's line names it.
const char* severityName(Severity severity);

struct Diagnostic {
    Severity severity = Severity::Error;
    std::string file;         // the file's name as given; empty when no file is concerned
    std::uint32_t line = 0;   // counted from 1, as an editor counts; 0 when not known
    std::uint32_t column = 0; // counted from 1; 0 when not known
    std::string message;
    std::string source; // the text of line `line`, quoted under the location (when line is known)
    std::vector<Diagnostic> notes;
};

// A column that stands for the end of the line (one past its last character): set where a
// record is found cut short, and made a number once the line's text is known.
inline constexpr std::uint32_t columnAtLineEnd = 0xFFFFFFFFU;

// Fills in the line's place and text: `line` and `source`, and a column at the line's end.
void placeOnLine(Diagnostic& diagnostic, std::uint32_t line, std::string_view source);

// The diagnostic and its notes as lines of text, each ending in "\n". `program` stands in front
// of a diagnostic that concerns no file.
std::string formatDiagnostic(const Diagnostic& diagnostic, std::string_view program = "zendrel");

} // namespace zendrel
