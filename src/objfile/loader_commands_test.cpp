#include "objfile/loader_commands.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "common/memory_disk.hpp"
#include "objfile/object_reader.hpp"

namespace zendrel {
namespace {

// The line and column of a command's place, as its diagnostic gives them.
Diagnostic placed(const RunState& state, const CommandPlace& place) {
    Diagnostic diagnostic;
    placeAtCommand(diagnostic, state, place);
    return diagnostic;
}

std::string column(const RunState& state, const CommandPlace& place) {
    return std::to_string(placed(state, place).column);
}

// The requests as one line of text each, read from their places in the kept text.
std::string describe(const RunState& state, const LinkRequests& requests) {
    std::string text;
    for (const std::string& library : requests.libraries) {
        text += "library [" + library + "]; ";
    }
    for (const CommandPlace include : requests.includes) {
        text += "include [" + std::string(commandName(state, include).view()) + "] of [" +
                std::string(includedLibrary(state, include)) + "] at " +
                std::to_string(placed(state, include).line) + ":" + column(state, include) +
                " (file at " + column(state, includedLibraryPlace(state, include)) + "); ";
    }
    for (const CommandPlace deletion : requests.deletes) {
        text += "delete [" + std::string(commandName(state, deletion).view()) + "] at " +
                column(state, deletion) + "; ";
    }
    for (const CommandPlace change : requests.changes) {
        CommandPlace to = change;
        EXPECT_TRUE(nextCommandName(state, to));
        text += "change [" + std::string(commandName(state, change).view()) + "] at " +
                column(state, change) + " to [" + std::string(commandName(state, to).view()) +
                "] at " + column(state, to) + "; ";
    }
    for (const CommandPlace nocall : requests.nocalls) {
        forEachNocallName(state, nocall, [&](const SymbolName& name, CommandPlace place) {
            text += "nocall [" + std::string(name.view()) + "] at " + column(state, place) + "; ";
        });
    }
    return text;
}

TEST(LoaderCommands, EachCommandWithItsPlace) {
    const struct {
        std::string text;
        std::string read;
    } cases[] = {
        {"* a comment\n   * another\n\n", ""},
        {"INCLUDE SQRT(lib.obj)\n", "include [SQRT  ] of [lib.obj] at 1:9 (file at 14); "},
        {"\n  include A(my lib.obj)  \r\n",
         "include [A     ] of [my lib.obj] at 2:11 (file at 13); "},
        {"DELETE PRINT\n", "delete [PRINT ] at 8; "},
        {"Change A,BBBBBB\n", "change [A     ] at 8 to [BBBBBB] at 10; "},
        {"CHANGE  A , B \n", "change [A     ] at 9 to [B     ] at 13; "},
        {"LIBRARY ../lib/io.obj\n", "library [../lib/io.obj]; "},
        {"NOCALL A,B , C\n",
         "nocall [A     ] at 8; nocall [B     ] at 10; nocall [C     ] at 14; "},
        {"\tNOCALL\tX\n", "nocall [X     ] at 9; "},
        // A CR inside a line ends the command before it; columns count in the line without CRs.
        {"LIBRARY routines.obj\rNOCALL X\r", "library [routines.obj]; nocall [X     ] at 28; "},
        {"* note\rDELETE AB\r\r\rNOCALL C\r\n", "delete [AB    ] at 14; nocall [C     ] at 23; "},
        {"INCLUDE A(x)\r  Change A,B\n",
         "include [A     ] of [x] at 1:9 (file at 11); change [A     ] "
         "at 22 to [B     ] at 24; "},
        // The names are read where the commands stand: the text's end after a NUL ends them.
        {std::string("NOCALL A,B\0,C\nDELETE X", 22),
         "nocall [A     ] at 8; nocall [B     ] at 10; "},
        {std::string("CHANGE A,BB\x1A", 12), "change [A     ] at 8 to [BB    ] at 10; "},
        // A CR at the end of a line is a CRLF line end, and nothing is split.
        {"DELETE AB\r\nDELETE CD\r\n", "delete [AB    ] at 8; delete [CD    ] at 8; "},
    };
    for (const auto& c : cases) {
        RunState state;
        LinkRequests requests;
        readLoaderCommands(state, c.text, "cmds", requests);
        EXPECT_EQ(describe(state, requests), c.read) << c.text;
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
        {"NOCALL A\rFROB X\r", 1, 9, "no such command"},
        {"NOCALL A\rDELETE\r", 1, 15, "DELETE needs a name"},
        {"\xEF\xBB\xBFNOCALL X\n", 1, 1,
         "begins with a UTF-8 byte-order mark (EF BB BF), which is no command"},
        {"\xFF\xFEN", 1, 1, "UTF-16 byte-order mark"},
        // Only the file's first line can begin with a mark.
        {"NOCALL X\n\xEF\xBB\xBFNOCALL Y\n", 2, 1, "no such command"},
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

std::string shown(const WarningList& diagnostics) {
    std::string text;
    for (const Diagnostic& diagnostic : diagnostics) {
        text += formatDiagnostic(diagnostic);
    }
    return text;
}

// The warnings a commands file gets, as an input file would get them, and the commands it still
// gives.
TEST(LoaderCommands, AFileIsWarnedAsAnInputFileIs) {
    const struct {
        std::string bytes;
        std::string warnings;
        std::string read;
    } cases[] = {
        {"", "cmds: warning: the commands file gives no command: empty file\n", ""},
        {std::string("\0\0", 2),
         "cmds: warning: the commands file gives no command: no text before the first NUL or "
         "Ctrl-Z\n",
         ""},
        {"\x1A",
         "cmds: warning: the commands file gives no command: no text before the first NUL "
         "or Ctrl-Z\n",
         ""},
        {"\r\r", "cmds: warning: the commands file gives no command: only CR characters\n", ""},
        {std::string("DELETE AB\n\0DELETE CD\n", 21),
         "cmds:1:10: warning: the file's text ends here, at a NUL byte: the 10 bytes after it are "
         "not read\n    1 | DELETE AB\n      |          ^\n",
         "delete [AB    ] at 8; "},
        // Padding after the stop is no slip.
        {std::string("DELETE AB\n\x1A\x1A\r\n", 14), "", "delete [AB    ] at 8; "},
        {"DELETE AB\rDELETE CD\rDELETE EF\r",
         "cmds:1:10: warning: a CR inside the line: the file seems to use CR-only line ends; save "
         "it with LF line ends\n    1 | DELETE ABDELETE CDDELETE EF\n      |          ^\n",
         "delete [AB    ] at 8; delete [CD    ] at 17; delete [EF    ] at 26; "},
        // Told once a file, as for an input file.
        {"DELETE AB\rDELETE CD\nDELETE EF\rDELETE GH\n",
         "cmds:1:10: warning: a CR inside the line: the file seems to use CR-only line ends; save "
         "it with LF line ends\n    1 | DELETE ABDELETE CD\n      |          ^\n",
         "delete [AB    ] at 8; delete [CD    ] at 17; delete [EF    ] at 8; delete [GH    ] at "
         "17; "},
        {"* only comments\n\n", "", ""},
    };
    for (const auto& c : cases) {
        MemoryDisk disk;
        disk.files["cmds"] = c.bytes;
        RunState state;
        LinkRequests requests;
        readLoaderCommandFile(state, disk, "cmds", requests);
        EXPECT_EQ(shown(state.warnings), c.warnings) << c.bytes;
        EXPECT_EQ(describe(state, requests), c.read) << c.bytes;
        ASSERT_EQ(state.commandFiles.size(), 1U);
    }
}

// A place is a file, line and column; its diagnostic quotes the line from the text kept for the
// run, of the right file, however many names a line holds.
TEST(LoaderCommands, APlaceQuotesItsLineFromTheKeptText) {
    RunState state;
    LinkRequests requests;
    readLoaderCommands(state, "DELETE AB\n", "first", requests);
    std::string line = "NOCALL N0";
    for (int i = 1; i < 1000; ++i) {
        line += ",N" + std::to_string(i);
    }
    readLoaderCommands(state, "* second\n\n" + line + "\nLIBRARY lib.obj\n", "second", requests);
    ASSERT_EQ(requests.nocalls.size(), 1U); // one place a line
    CommandPlace lastName = requests.nocalls.back();
    std::size_t names = 0;
    forEachNocallName(state, requests.nocalls.back(), [&](const SymbolName&, CommandPlace place) {
        lastName = place;
        ++names;
    });
    EXPECT_EQ(names, 1000U);
    EXPECT_EQ(commandName(state, lastName), SymbolName("N999  "));
    Diagnostic last;
    placeAtCommand(last, state, lastName);
    EXPECT_EQ(last.file, "second");
    EXPECT_EQ(last.line, 3U);
    EXPECT_EQ(last.column, line.size() - 3);
    EXPECT_TRUE(last.sourceCut || last.source.find("N999") != std::string::npos);
    EXPECT_NE(last.source.find("N999"), std::string::npos);
    Diagnostic first;
    placeAtCommand(first, state, requests.deletes[0]);
    EXPECT_EQ(formatDiagnostic(first), "first:1:8: error: \n    1 | DELETE AB\n      |        ^\n");
    ASSERT_NE(requests.libraryPlace(0), nullptr);
    EXPECT_EQ(commandFileName(state, *requests.libraryPlace(0)), "second");
    EXPECT_EQ(placed(state, *requests.libraryPlace(0)).line, 4U);
    EXPECT_EQ(placed(state, *requests.libraryPlace(0)).column, 9U);
}

// The listing's line numbers: counted on from the place before when the places rise, from the
// file's start when they fall or change files, and always those of the diagnostic.
TEST(LoaderCommands, LinesOfPlacesInAnyOrderAreTheDiagnosticsLines) {
    RunState state;
    LinkRequests requests;
    readLoaderCommands(state, "DELETE A\n\nDELETE B\r\nDELETE C\n", "first", requests);
    readLoaderCommands(state, "* one\nDELETE D\n\n\nDELETE E", "second", requests);
    ASSERT_EQ(requests.deletes.size(), 5U);
    CommandLines lines(state);
    for (const std::size_t at : {0, 1, 2, 3, 4, 2, 0, 4, 3, 1, 1}) {
        const CommandPlace place = requests.deletes[at];
        EXPECT_EQ(lines.lineOf(place), placed(state, place).line) << at;
    }
    EXPECT_EQ(placed(state, requests.deletes[4]).line, 5U);
    EXPECT_EQ(commandFileName(state, requests.deletes[3]), "second");
}

// A library is searched where it was named first: named again by LIBRARY (or given by -l
// before), it is kept once, and only a library a command added has a place.
TEST(LoaderCommands, ALibraryNamedAgainIsKeptOnce) {
    RunState state;
    LinkRequests requests;
    requests.libraries = {"b"};
    readLoaderCommands(state, "LIBRARY a\nLIBRARY b\nLIBRARY a\nLIBRARY c\n", "cmds", requests);
    EXPECT_EQ(requests.libraries, (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(requests.libraryPlace(0), nullptr);
    ASSERT_NE(requests.libraryPlace(2), nullptr);
    EXPECT_EQ(placed(state, *requests.libraryPlace(1)).line, 1U);
    EXPECT_EQ(placed(state, *requests.libraryPlace(2)).line, 4U);
    EXPECT_EQ(requests.libraryPlace(3), nullptr);
}

// The commands files' text counts against the input limit with every other file's, both ways.
TEST(LoaderCommands, TheInputLimitIsSharedWithTheOtherFiles) {
    const auto failureOf = [](const auto& run) {
        try {
            run();
        } catch (const Failure& failure) {
            return failure.diagnostic.file + ": " + failure.what();
        }
        return std::string("read");
    };
    MemoryDisk disk;
    disk.files["cmds"] = "DELETE AB\n";                  // 10 bytes
    disk.files["main.obj"] = "HMAIN  000000000000\nE\n"; // 22 bytes
    for (const std::size_t limit : {31, 32}) {
        RunState state;
        LinkRequests requests;
        readLoaderCommandFile(state, disk, "cmds", requests, limit);
        EXPECT_EQ(failureOf([&] { readObjectFiles(state, disk, {"main.obj"}, limit); }),
                  limit == 32 ? "read" : "main.obj: Input Exceeds 256 MiB")
            << limit;
    }
    for (const std::size_t limit : {31, 32}) {
        RunState state;
        readObjectFiles(state, disk, {"main.obj"}, limit);
        LinkRequests requests;
        EXPECT_EQ(failureOf([&] { readLoaderCommandFile(state, disk, "cmds", requests, limit); }),
                  limit == 32 ? "read" : "cmds: Input Exceeds 256 MiB")
            << limit;
    }
    RunState state;
    LinkRequests requests;
    EXPECT_EQ(failureOf([&] { readLoaderCommandFile(state, disk, "cmds", requests, 9); }),
              "cmds: Input Exceeds 256 MiB");
    EXPECT_EQ(failureOf([&] { readLoaderCommandFile(state, disk, "none", requests); }),
              "none: Could not read from specified file.");
}

} // namespace
} // namespace zendrel
