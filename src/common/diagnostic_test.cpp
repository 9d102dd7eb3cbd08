#include "common/diagnostic.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace zendrel {
namespace {

TEST(FormatDiagnostic, LocatedQuotedWithCaretAndNotes) {
    Diagnostic error;
    error.file = "b.obj";
    error.column = 11;
    error.message = "Unresolved External Symbol X     ";
    placeOnLine(error, 4, "M00000006+02");
    Diagnostic note;
    note.severity = Severity::Note;
    note.file = "b.obj";
    note.column = 2;
    note.message = "in control section SECOND, which begins here";
    placeOnLine(note, 1, "HSECOND000000000003");
    error.notes.push_back(note);
    EXPECT_EQ(formatDiagnostic(error),
              "b.obj:4:11: error: Unresolved External Symbol X     \n"
              "    4 | M00000006+02\n"
              "      |           ^\n"
              "b.obj:1:2: note: in control section SECOND, which begins here\n"
              "    1 | HSECOND000000000003\n"
              "      |  ^\n");
}

TEST(FormatDiagnostic, WhatIsNotKnownIsLeftOut) {
    const struct {
        Diagnostic diagnostic;
        std::string text;
    } cases[] = {
        {{Severity::Error, "", 0, 0, "out of memory", "", 0, false, {}},
         "zendrel: error: out of memory\n"},
        {{Severity::Error, "dir", 0, 0, "Is a directory", "", 0, false, {}},
         "dir: error: Is a directory\n"},
        // A line without a column: quoted, no caret.
        {{Severity::Warning, "a.obj", 12, 0, "w", "E", 0, false, {}},
         "a.obj:12: warning: w\n   12 | E\n"},
        // Tabs stay, and under them the caret line has tabs; an escape takes four blanks.
        {{Severity::Error, "a.obj", 123456, 3, "m", "\t\x01x", 0, false, {}},
         "a.obj:123456:3: error: m\n123456 | \t\\x01x\n       | \t    ^\n"},
        // A column past the line's end: blanks up to it.
        {{Severity::Error, "a.obj", 2, 6, "m", "T0", 0, false, {}},
         "a.obj:2:6: error: m\n    2 | T0\n      |      ^\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatDiagnostic(c.diagnostic), c.text);
    }
}

// No byte of a file name, a message or a record reaches the terminal raw: escape sequences, a
// newline in a name (which would split the location), C1 and bytes that are no UTF-8. The caret
// counts columns as the terminal shows them: four for an escape, one for a UTF-8 character.
TEST(FormatDiagnostic, InputBytesAreEscapedEverywhereAndTheCaretFollows) {
    Diagnostic error;
    error.file = "x\x1B]52;c;AA\x07.obj";
    error.column = 14;
    error.message = "Unresolved External Symbol \x1B[2J\x07X";
    placeOnLine(error, 3, "M\x9B\xC3\xA9\xC2\x9B\xFF\x1B[2JZ\x07\xE2\x82\xAC");
    Diagnostic note;
    note.severity = Severity::Note;
    note.file = "two\nlines\t.obj"; // a tab is kept only in the quoted line
    note.column = columnAtLineEnd;
    note.message = "in control section \x1B[2J\x07 ";
    placeOnLine(note, 1, "H\x1B[2J\x07");
    error.notes.push_back(note);
    EXPECT_EQ(formatDiagnostic(error),
              "x\\x1B]52;c;AA\\x07.obj:3:14: error: Unresolved External Symbol \\x1B[2J\\x07X\n"
              "    3 | M\\x9B\xC3\xA9\\xC2\\x9B\\xFF\\x1B[2JZ\\x07\xE2\x82\xAC\n"
              // M, \x9B, é, \xC2\x9B, \xFF, \x1B, [2J, Z, \x07: 1+4+1+8+4+4+3+1+4 columns
              "      | " +
                  std::string(30, ' ') +
                  "^\n"
                  "two\\x0Alines\\x09.obj:1:7: note: in control section \\x1B[2J\\x07 \n"
                  "    1 | H\\x1B[2J\\x07\n"
                  "      | " +
                  std::string(12, ' ') + "^\n");
}

// A string of `size` characters, each the last digit of its column.
std::string numbered(std::size_t size) {
    std::string line;
    for (std::size_t i = 1; i <= size; ++i) {
        line += static_cast<char>('0' + i % 10);
    }
    return line;
}

TEST(PlaceOnLine, ALongLineIsQuotedAsAWindowAroundTheColumn) {
    const std::string wide = numbered(300);
    std::string escapes(300, '\x1B');
    std::string accents;
    for (int i = 0; i < 200; ++i) {
        accents += "\xC3\xA9";
    }
    const std::string tabbed = std::string(150, '\t') + "X" + std::string(150, 'y');
    const std::string esc = R"(\x1B)";
    auto repeat = [](const std::string& text, std::size_t times) {
        std::string out;
        for (std::size_t i = 0; i < times; ++i) {
            out += text;
        }
        return out;
    };
    const struct {
        std::string line;
        std::uint32_t column;
        std::uint32_t start; // the bytes cut before the window
        std::string quoted;  // after "    1 | "
        std::string caret;   // after "      | "
    } cases[] = {
        // Up to 120 columns the line is quoted whole; one more and it is cut.
        {numbered(120), 120, 0, numbered(120), std::string(119, ' ') + "^"},
        {numbered(121), 121, 80, "..." + wide.substr(80, 41), std::string(43, ' ') + "^"},
        {numbered(121), 1, 0, numbered(120) + "...", "^"},
        // 40 columns before the column's character at most, 120 in all.
        {wide, 41, 0, wide.substr(0, 120) + "...", std::string(40, ' ') + "^"},
        {wide, 42, 1, "..." + wide.substr(1, 120) + "...", std::string(43, ' ') + "^"},
        {wide, 200, 159, "..." + wide.substr(159, 120) + "...", std::string(43, ' ') + "^"},
        {wide, 290, 249, "..." + wide.substr(249), std::string(43, ' ') + "^"},
        {wide, columnAtLineEnd, 260, "..." + wide.substr(260), std::string(43, ' ') + "^"},
        // Without a column, the line's start.
        {wide, 0, 0, wide.substr(0, 120) + "...", ""},
        // Escapes are four columns each: 10 before the column's, 30 in all.
        {escapes, 100, 89, "..." + repeat(esc, 30) + "...", std::string(43, ' ') + "^"},
        // A UTF-8 character is one column; a column on its second byte is the character's.
        {accents, 202, 120, "..." + accents.substr(120, 240) + "...", std::string(43, ' ') + "^"},
        // Tabs count one column and stay tabs under the caret.
        {tabbed, 151, 110, "..." + tabbed.substr(110, 120) + "...",
         "   " + std::string(40, '\t') + "^"},
    };
    for (const auto& c : cases) {
        Diagnostic diagnostic;
        diagnostic.file = "a.obj";
        diagnostic.column = c.column;
        diagnostic.message = "m";
        placeOnLine(diagnostic, 1, c.line);
        EXPECT_EQ(diagnostic.sourceStart, c.start) << c.quoted;
        EXPECT_LE(diagnostic.source.size(), 4 * quotedWidth);
        const std::string location =
            c.column == 0 ? "a.obj:1: " : "a.obj:1:" + std::to_string(diagnostic.column) + ": ";
        EXPECT_EQ(formatDiagnostic(diagnostic),
                  location + "error: m\n    1 | " + c.quoted + "\n" +
                      (c.caret.empty() ? "" : "      | " + c.caret + "\n"));
    }
}

// What a diagnostic keeps of a long line is its window, not the line: 8 MiB in, a few hundred
// bytes kept, and what follows the window known only as cut.
TEST(PlaceOnLine, KeepsOnlyTheWindowOfAHugeLine) {
    std::string line(std::size_t{8} << 20U, ' ');
    line.replace(5000000, 5, "HERE!");
    Diagnostic diagnostic;
    diagnostic.column = 5000001;
    placeOnLine(diagnostic, 2, line);
    EXPECT_EQ(diagnostic.source, std::string(40, ' ') + "HERE!" + std::string(75, ' '));
    EXPECT_EQ(diagnostic.sourceStart, 4999960U);
    EXPECT_TRUE(diagnostic.sourceCut);
    const QuotedLine quoted = quoteLine(diagnostic);
    EXPECT_EQ(quoted.text.substr(quoted.markBegin, quoted.markEnd - quoted.markBegin), "H");
    EXPECT_EQ(quoted.caret, std::string(43, ' ') + "^");
}

// The page marks the column's character with these: the bytes of the quoted text that show it.
TEST(QuoteLine, MarksTheBytesThatShowTheColumnsCharacter) {
    const struct {
        std::string line;
        std::uint32_t column;
        std::string marked;
        std::size_t begin;
    } cases[] = {
        {"M00000106+02", 11, "0", 10},
        {"M\x1B\x01Z", 3, R"(\x01)", 5},
        {"H\xC3\xA9\xE2\x82\xACX", 5, "\xE2\x82\xAC", 3},
        {"H\xC3\xA9\xE2\x82\xACX", 6, "\xE2\x82\xAC", 3},
        {"T0", columnAtLineEnd, "", 2}, // past the line's end: nothing marked, at its end
        {numbered(300), 200, "0", 43},  // "..." and 40 columns before it
    };
    for (const auto& c : cases) {
        Diagnostic diagnostic;
        diagnostic.column = c.column;
        placeOnLine(diagnostic, 1, c.line);
        const QuotedLine quoted = quoteLine(diagnostic);
        EXPECT_EQ(quoted.markBegin, c.begin) << c.line;
        EXPECT_EQ(quoted.text.substr(quoted.markBegin, quoted.markEnd - quoted.markBegin), c.marked)
            << c.line;
    }
}

TEST(PlaceOnLine, AColumnAtTheLineEndBecomesOnePastItsLastCharacter) {
    Diagnostic diagnostic;
    diagnostic.column = columnAtLineEnd;
    placeOnLine(diagnostic, 3, "HPROG  000000");
    EXPECT_EQ(diagnostic.line, 3U);
    EXPECT_EQ(diagnostic.column, 14U);
    EXPECT_EQ(diagnostic.source, "HPROG  000000");
}

} // namespace
} // namespace zendrel
