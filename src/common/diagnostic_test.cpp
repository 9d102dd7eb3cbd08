#include "common/diagnostic.hpp"

#include <gtest/gtest.h>

#include <string>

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
        {{Severity::Error, "", 0, 0, "out of memory", "", {}}, "zendrel: error: out of memory\n"},
        {{Severity::Error, "dir", 0, 0, "Is a directory", "", {}}, "dir: error: Is a directory\n"},
        // A line without a column: quoted, no caret.
        {{Severity::Warning, "a.obj", 12, 0, "w", "E", {}}, "a.obj:12: warning: w\n   12 | E\n"},
        // Tabs stay under tabs; bytes that do not print show as '?'.
        {{Severity::Error, "a.obj", 123456, 3, "m", "\t\x01x", {}},
         "a.obj:123456:3: error: m\n123456 | \t?x\n       | \t ^\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatDiagnostic(c.diagnostic), c.text);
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
