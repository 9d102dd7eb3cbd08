/*
 * Checks the reading of loader commands alone and then inside whole runs. Two tables feed text to
 * readLoaderCommands: accepted lines are compared through `describe`, which flattens the collected
 * requests to one string, and refused lines by the place and detail of the Failure raised. The
 * last test puts random object files, libraries and a command script on a virtual disk and hands
 * them to runLoader. Its lambdas share one generator, so adding or moving a draw changes all the
 * programs that follow.
 */
#include "driver/loader_commands.hpp"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "driver/loader.hpp"
#include "virtual_disk.hpp"

namespace zendrel {
namespace {

// The requests as one line of text each.
std::string describe(const LinkRequests& requests) {
    std::string text;
    // The requests come out grouped by kind, not in the order of the script. The brackets make the
    // blanks that pad a name to six characters visible.
    for (const std::string& library : requests.libraries) {
        text += "library [" + library + "]; ";
    }
    for (const auto& include : requests.includes) {
        text += "include [" + std::string(include.section.view()) + "] of [" + include.library +
                "] at " + std::to_string(include.place.line) + ":" +
                std::to_string(include.place.column) + "; ";
    }
    for (const auto& deletion : requests.deletes) {
        text += "delete [" + std::string(deletion.name.view()) + "] at " +
                std::to_string(deletion.place.column) + "; ";
    }
    for (const auto& change : requests.changes) {
        text += "change [" + std::string(change.from.view()) + "] at " +
                std::to_string(change.place.column) + " to [" + std::string(change.to.view()) +
                "] at " + std::to_string(change.toColumn) + "; ";
    }
    for (const auto& nocall : requests.nocalls) {
        text += "nocall [" + std::string(nocall.name.view()) + "] at " +
                std::to_string(nocall.place.column) + "; ";
    }
    return text;
}

// Columns count from 1 and a tab is one column: in the last case the tabs are 1 and 8, so X is at
// 9. In `CHANGE  A , B ` A is at 9, the comma at 11 and B at 13.
TEST(LoaderCommands, EachCommandWithItsPlace) {
    const struct {
        std::string text;
        std::string read;
    } cases[] = {
        {"* a comment\n   * another\n\n", ""},
        {"INCLUDE SQRT(lib.obj)\n", "include [SQRT  ] of [lib.obj] at 1:9; "},
        {"\n  include A(my lib.obj)  \r\n", "include [A     ] of [my lib.obj] at 2:11; "},
        {"DELETE PRINT\n", "delete [PRINT ] at 8; "},
        {"Change A,BBBBBB\n", "change [A     ] at 8 to [BBBBBB] at 10; "},
        {"CHANGE  A , B \n", "change [A     ] at 9 to [B     ] at 13; "},
        {"LIBRARY ../lib/io.obj\n", "library [../lib/io.obj]; "},
        {"NOCALL A,B , C\n",
         "nocall [A     ] at 8; nocall [B     ] at 10; nocall [C     ] at 14; "},
        {"\tNOCALL\tX\n", "nocall [X     ] at 9; "},
    };
    for (const auto& c : cases) {
        // readLoaderCommands adds to what it is given, so each case starts from empty requests.
        LinkRequests requests;
        readLoaderCommands(c.text, "cmds", requests);
        EXPECT_EQ(describe(requests), c.read) << c.text;
    }
}

// A missing operand of `DELETE` is placed at column 7, just past the word, whether or not blanks
// follow. Surplus text is placed where it begins, as the C of `CHANGE A,B,C` at 12.
TEST(LoaderCommands, ALineThatIsNoCommandFailsAtItsColumn) {
    const struct {
        std::string text;
        std::uint32_t line;
        std::uint32_t column;
        std::string detail;
    } cases[] = {
        {"FROB X\n", 1, 1, "no such command"},
        {"* ok\nINCLUDES A(b)\n", 2, 1, "no such command"},
        {"DELETE\n", 1, 7, "DELETE needs a name"},
        {"DELETE   \n", 1, 7, "DELETE needs a name"},
        {"DELETE ABCDEFG\n", 1, 8, "at most six characters"},
        {"DELETE A B\n", 1, 10, "unexpected text after the name"},
        {"INCLUDE A\n", 1, 10, "the ( is missing"},
        {"INCLUDE A(b\n", 1, 12, "the closing ) is missing"},
        {"INCLUDE A()\n", 1, 11, "the file name is missing"},
        {"INCLUDE (b)\n", 1, 9, "a name is missing"},
        {"CHANGE A\n", 1, 9, "CHANGE takes two names"},
        {"CHANGE A,B,C\n", 1, 12, "CHANGE takes two names"},
        {"CHANGE A,\n", 1, 10, "a name is missing"},
        {"NOCALL A,,B\n", 1, 10, "a name is missing"},
        {"LIBRARY\n", 1, 8, "LIBRARY needs a file name"},
    };
    for (const auto& c : cases) {
        LinkRequests requests;
        try {
            readLoaderCommands(c.text, "cmds", requests);
            // ADD_FAILURE does not throw, so the handler is passed by and the next case still
            // runs.
            ADD_FAILURE() << "no failure for " << c.text;
        } catch (const Failure& failure) {
            EXPECT_STREQ(failure.what(), "Loader Command Not Understood") << c.text;
            EXPECT_EQ(failure.diagnostic.file, "cmds") << c.text;
            EXPECT_EQ(failure.diagnostic.line, c.line) << c.text;
            EXPECT_EQ(failure.diagnostic.column, c.column) << c.text;
            EXPECT_NE(failure.diagnostic.message.find(c.detail), std::string::npos)
                << c.text << failure.diagnostic.message;
        }
    }
}

// Random programs, libraries and commands made of a few names, so that they meet: every run ends
// in a report or one failure, and a failure leaves no report.
TEST(LoaderCommands, RandomLibrariesAndCommandsEndInAReportOrOneFailure) {
    // The standard fixes the output of mt19937 for a seed, and `%` keeps the draws the same
    // everywhere, where the library's distributions may differ. A failing run can thus be
    // repeated.
    std::mt19937 random(20251225);
    // `D` and `E  ` are shorter than the six columns a name takes, so what follows them in a
    // record slides to the left: `HD000000000010` has `D00000` where the name belongs.
    const std::vector<std::string> names = {"A     ", "B     ", "C     ", "D",
                                            "E  ",    "F     ", "G     ", "H     "};
    const auto pick = [&](const std::vector<std::string>& from) {
        return from[random() % from.size()];
    };
    const auto objectText = [&](int sections) {
        std::string text;
        for (int s = 0; s < sections; ++s) {
            text += 'H';
            text += pick(names);
            text += "000000000010\n";
            // A modification by reference 02 is written only after an R record has given that
            // number in the same section; until then the record uses 01, which the R records here
            // do not give.
            bool referred = false;
            for (int r = static_cast<int>(random() % 5); r > 0; --r) {
                switch (random() % 12) {
                case 0:
                case 1:
                    text += "D";
                    text += pick(names);
                    text += "000003\n";
                    break;
                case 2:
                case 3:
                    text += "R02";
                    text += pick(names);
                    text += "03";
                    text += pick(names);
                    text += "\n";
                    referred = true;
                    break;
                case 4:
                case 5:
                    text += referred ? "M00000106+02\n" : "M00000106+01\n";
                    break;
                case 6:
                case 7:
                    text += "M00000306+";
                    text += pick(names);
                    text += "\n";
                    break;
                case 8:
                case 9:
                case 10:
                    text += "T00000003010203\n";
                    break;
                default:
                    // One draw in twelve gives an early end record, a stray `X` line or a record
                    // cut short.
                    text += pick({"E\n", "X\n", "M0000\n", "H\n", "D\n"});
                }
            }
            text += "E\n";
        }
        return text;
    };
    // Library sections of a name and a definition, each needing one more name a time in three.
    const auto libraryText = [&](int sections) {
        std::string text;
        for (int s = 0; s < sections; ++s) {
            text += 'H';
            text += pick(names);
            text += "000000000010\nD";
            text += pick(names);
            text += "000003\n";
            if (random() % 3 == 0) {
                text += "R02";
                text += pick(names);
                text += "\nM00000106+02\n";
            }
            // One section in twenty ends in a cut-off text record and has no end record.
            text += random() % 20 == 0 ? "T0000\n" : "E\n";
        }
        return text;
    };
    // `BAD` is no command, `INCLUDE X(none)` names a file the disk never holds, and no generated
    // section is called MAIN, so a script can fail or do nothing as well as change the link.
    const std::vector<std::string> commands = {
        "INCLUDE A(one)", "INCLUDE B(two)", "DELETE A",    "DELETE MAIN",
        "CHANGE A,B",     "CHANGE C,D",     "LIBRARY two", "NOCALL A,B,C",
        "NOCALL E",       "* note",         "BAD",         "INCLUDE X(none)"};
    int linked = 0;
    int loadedFromLibraries = 0;
    for (int run = 0; run < 1500; ++run) {
        // A new disk for each run: an `outfile` left by an earlier one would spoil the checks on
        // its presence below.
        testing::VirtualDisk disk;
        disk.files["main.obj"] = objectText(1 + static_cast<int>(random() % 2));
        disk.files["one"] = libraryText(static_cast<int>(random() % 6));
        disk.files["two"] = random() % 4 == 0 ? objectText(2) : libraryText(3);
        std::string script;
        for (int c = static_cast<int>(random() % 4); c > 0; --c) {
            script += pick(commands) + "\n";
        }
        disk.files["cmds"] = script;
        std::istringstream keyboard;
        std::ostringstream console;
        std::ostringstream errors;
        // `-a 0` gives the address, so the empty keyboard is not asked for one.
        const RunResult result = runLoader({"main.obj", "-l", "one", "-c", "cmds", "-a", "0",
                                            "--relocations", "--why-loaded", "--trace-symbol", "A"},
                                           keyboard, console, disk, errors);
        const std::string shown = console.str();
        if (result.status == 0) {
            ++linked;
            // Counts the run once, however many sections the libraries gave it.
            loadedFromLibraries += shown.find("needed by") != std::string::npos ? 1 : 0;
            EXPECT_NE(shown.find("Done."), std::string::npos) << disk.files["main.obj"];
            EXPECT_EQ(disk.files.count("outfile"), 1U);
        } else {
            EXPECT_EQ(result.status, 1);
            EXPECT_NE(shown.find("Error: "), std::string::npos) << shown;
            EXPECT_EQ(disk.files.count("outfile"), 0U) << shown;
        }
    }
    // Both ends are met often enough to matter.
    EXPECT_GT(linked, 150);
    // Of the 1500 runs, the bounds on `linked` demand that more than a tenth link and more than a
    // tenth fail.
    EXPECT_GT(loadedFromLibraries, 15) << linked;
    EXPECT_LT(linked, 1350);
}

} // namespace
} // namespace zendrel
