#include "common/diagnostic.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace zendrel {
namespace {

// An argument is quoted in the window of a record line: whole up to 120 columns, else its first
// 120 and "..."; a character of several bytes is kept or cut whole. A file name as long is shown
// so in the diagnostic's place.
TEST(ArgumentWindow, CutsAnArgumentToTheWindowOfALine) {
    // Texts joined by appending, one piece at a time.
    const auto joined = [](std::initializer_list<std::string_view> pieces) {
        std::string text;
        for (const std::string_view piece : pieces) {
            text.append(piece);
        }
        return text;
    };
    const std::string exact(quotedWidth, 'a');
    const std::string before(quotedWidth - 1, 'a');
    EXPECT_EQ(argumentWindow(exact), exact);
    EXPECT_EQ(argumentWindow(joined({exact, "b"})), joined({exact, "..."}));
    EXPECT_EQ(argumentWindow(joined({before, "\xC3\xA9\xC3\xA9"})),
              joined({before, "\xC3\xA9..."}));
    EXPECT_EQ(argumentWindow(""), "");
    const std::string huge(std::size_t{1} << 20U, 'x');
    EXPECT_EQ(argumentWindow(huge), joined({std::string(quotedWidth, 'x'), "..."}));
    Diagnostic diagnostic;
    diagnostic.file = huge;
    diagnostic.message = "Could not read from specified file: File name too long";
    EXPECT_EQ(formatDiagnostic(diagnostic),
              joined({std::string(quotedWidth, 'x'), "...: error: ", diagnostic.message, "\n"}));
    diagnostic.file = exact;
    EXPECT_EQ(formatDiagnostic(diagnostic), joined({exact, ": error: ", diagnostic.message, "\n"}));
}

} // namespace
} // namespace zendrel
