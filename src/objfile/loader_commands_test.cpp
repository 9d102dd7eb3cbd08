#include "objfile/loader_commands.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/failure.hpp"

namespace zendrel {
namespace {

// The requests as one line of text each.
std::string describe(const LinkRequests& requests) {
    std::string text;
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
        RunState state;
        LinkRequests requests;
        readLoaderCommands(state, c.text, "cmds", requests);
        EXPECT_EQ(describe(requests), c.read) << c.text;
    }
}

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
        RunState state;
        LinkRequests requests;
        try {
            readLoaderCommands(state, c.text, "cmds", requests);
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

} // namespace
} // namespace zendrel
