#include "common/diagnostic_engine.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace zendrel {
namespace {

// Every input of the colour decision, each case one row: the option, whether standard error is
// a terminal, NO_COLOR and TERM. "never" wins over a terminal that takes colour, "always" over
// no terminal at all; "auto" colours only standard error on a terminal whose TERM is set, is not
// empty and is not "dumb", and only without a non-empty NO_COLOR.
TEST(DiagnosticsInColor, FollowsTheOptionThenStandardErrorAndTheEnvironment) {
    const std::optional<std::string> unset;
    struct Row {
        ColorWhen when;
        bool errorIsTerminal;
        std::optional<std::string> noColor;
        std::optional<std::string> term;
        bool color;
    };
    const std::vector<Row> rows = {
        {ColorWhen::Never, true, unset, "xterm-256color", false},
        {ColorWhen::Never, false, unset, "xterm", false},
        {ColorWhen::Always, false, unset, unset, true},
        {ColorWhen::Always, false, "1", "dumb", true},
        {ColorWhen::Auto, true, unset, "xterm-256color", true},
        {ColorWhen::Auto, true, "", "xterm", true}, // an empty NO_COLOR is as none
        {ColorWhen::Auto, true, "1", "xterm", false},
        {ColorWhen::Auto, true, "0", "xterm", false}, // any value, even 0
        {ColorWhen::Auto, true, unset, "dumb", false},
        {ColorWhen::Auto, true, unset, unset, false}, // TERM unset: no telling what it takes
        {ColorWhen::Auto, true, unset, "", false},
        {ColorWhen::Auto, false, unset, "xterm", false},
    };
    for (const Row& row : rows) {
        const TerminalEnvironment environment{row.errorIsTerminal, row.noColor, row.term};
        EXPECT_EQ(diagnosticsInColor(row.when, environment), row.color)
            << static_cast<int>(row.when) << " terminal " << row.errorIsTerminal << " NO_COLOR "
            << row.noColor.value_or("(unset)") << " TERM " << row.term.value_or("(unset)");
    }
}

TEST(ColorWhenNamed, ReadsTheThreeWordsOnly) {
    EXPECT_EQ(colorWhenNamed("auto"), ColorWhen::Auto);
    EXPECT_EQ(colorWhenNamed("always"), ColorWhen::Always);
    EXPECT_EQ(colorWhenNamed("never"), ColorWhen::Never);
    for (const char* other : {"", "Never", "yes", "never ", "al"}) {
        EXPECT_FALSE(colorWhenNamed(other).has_value()) << other;
    }
}

Diagnostic warningNumber(std::uint32_t n) {
    Diagnostic warning;
    warning.severity = Severity::Warning;
    warning.file = "w.obj";
    warning.message = "slip " + std::to_string(n);
    return warning;
}

// The list keeps its capacity and counts the rest; admit counts what it turns away.
TEST(WarningList, KeepsItsCapacityAndCountsTheRest) {
    WarningList list;
    for (std::uint32_t n = 1; n <= WarningList::capacity + 3; ++n) {
        list.push_back(warningNumber(n));
    }
    EXPECT_FALSE(list.admit());
    ASSERT_EQ(list.size(), WarningList::capacity);
    EXPECT_EQ(list[0].message, "slip 1");
    EXPECT_EQ(list.back().message, "slip " + std::to_string(WarningList::capacity));
    EXPECT_EQ(list.leftOut(), 4U);
    EXPECT_EQ(list.found(), WarningList::capacity + 4);
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.found(), 0U);
    EXPECT_TRUE(list.admit());
}

// The engine writes the warnings kept and the count of those left out, counts them all, and with
// -w writes and counts none; --fatal-warnings fails only a run that showed one. Errors go out in
// colour when asked, and the closing count says how many warnings there were.
TEST(DiagnosticEngine, OwnsTheWarningsTheirCountAndTheirFate) {
    WarningList list;
    for (std::uint32_t n = 1; n <= WarningList::capacity + 2; ++n) {
        list.push_back(warningNumber(n));
    }
    {
        std::ostringstream errors;
        std::vector<Diagnostic> written;
        DiagnosticEngine engine(errors, written, {true, true, false});
        EXPECT_FALSE(engine.warningsFail());
        WarningList copy = list;
        engine.reportWarnings(copy);
        EXPECT_TRUE(copy.empty());
        EXPECT_EQ(engine.warningCount(), WarningList::capacity + 2);
        EXPECT_TRUE(engine.warningsFail());
        ASSERT_EQ(written.size(), WarningList::capacity + 1);
        EXPECT_EQ(written.back().kind, DiagnosticKind::WarningsLeftOut);
        const std::string text = errors.str();
        EXPECT_EQ(text.rfind("w.obj: warning: slip 1\n", 0), 0U);
        const std::string last = "w.obj: warning: slip 100\n"
                                 "zendrel: warning: 2 more warnings were found; only the first "
                                 "100 are shown (-w silences them)\n";
        EXPECT_EQ(text.substr(text.size() - last.size()), last);
        errors.str("");
        engine.writeSummary();
        EXPECT_EQ(errors.str(), "102 warnings\n");
    }
    {
        std::ostringstream errors;
        std::vector<Diagnostic> written;
        DiagnosticEngine silenced(errors, written, {false, true, true});
        WarningList copy = list;
        silenced.reportWarnings(copy);
        EXPECT_TRUE(copy.empty());
        EXPECT_EQ(silenced.warningCount(), 0U);
        EXPECT_FALSE(silenced.warningsFail());
        Diagnostic error;
        error.message = "out of room";
        silenced.report(error);
        silenced.writeSummary();
        EXPECT_EQ(errors.str(), "\x1B[1mzendrel:\x1B[0m \x1B[1;31merror:\x1B[0m out of room\n");
        EXPECT_EQ(silenced.errorCount(), 1U);
        ASSERT_EQ(written.size(), 1U);
    }
    {
        std::ostringstream errors;
        std::vector<Diagnostic> written;
        DiagnosticEngine engine(errors, written, {true, false, false});
        engine.report(warningNumber(7));
        EXPECT_EQ(engine.warningCount(), 1U);
        EXPECT_FALSE(engine.warningsFail());
        engine.writeSummary();
        EXPECT_EQ(errors.str(), "w.obj: warning: slip 7\n1 warning\n");
    }
}

} // namespace
} // namespace zendrel
