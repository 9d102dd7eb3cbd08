#include "common/diagnostic.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zendrel {
namespace {

// In colour, each severity in its own, the place bold and the caret alone green; the text and
// the blanks and tabs before the caret are the same as without.
TEST(FormatDiagnostic, ColouredAsCompilersColourThem) {
    Diagnostic warning;
    warning.severity = Severity::Warning;
    warning.file = "a.obj";
    warning.column = 3;
    warning.message = "a tab inside the name";
    placeOnLine(warning, 2, "D\tB     000001");
    Diagnostic note;
    note.severity = Severity::Note;
    note.message = "the start address FFFF0 was given by -a";
    warning.notes.push_back(note);
    EXPECT_EQ(formatDiagnostic(warning, "zendrel", true),
              "\x1B[1ma.obj:2:3:\x1B[0m \x1B[1;35mwarning:\x1B[0m a tab inside the name\n"
              "    2 | D\tB     000001\n"
              "      |  \t\x1B[1;32m^\x1B[0m\n"
              "\x1B[1mzendrel:\x1B[0m \x1B[1;36mnote:\x1B[0m the start address FFFF0 was given "
              "by -a\n");
    Diagnostic error;
    error.message = "out of memory";
    EXPECT_EQ(formatDiagnostic(error, "zendrel", true),
              "\x1B[1mzendrel:\x1B[0m \x1B[1;31merror:\x1B[0m out of memory\n");
    EXPECT_EQ(formatDiagnostic(error, "zendrel", false), "zendrel: error: out of memory\n");
}

} // namespace
} // namespace zendrel
