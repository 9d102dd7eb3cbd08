#include "objfile/name_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "objfile/loader_commands.hpp"
#include "objfile/run_state.hpp"

namespace zendrel {
namespace {

// Commands read from a commands file's text, and what pass 1 makes of them.
struct Commands {
    RunState state;
    LinkRequests requests;
    NameCommands commands;
};

std::unique_ptr<Commands> readCommands(const std::string& text) {
    auto read = std::make_unique<Commands>();
    readLoaderCommands(read->state, text, "cmds", read->requests);
    read->commands = NameCommands(read->state, read->requests);
    return read;
}

// A name as a record gives it: blanks added up to six.
SymbolName padded(std::string name) {
    name.resize(6, ' ');
    return name;
}

// Where a place stands, as FILE:LINE:COLUMN.
std::string placed(const RunState& state, const CommandPlace& place) {
    Diagnostic diagnostic;
    placeAtCommand(diagnostic, state, place);
    return diagnostic.file + ":" + std::to_string(diagnostic.line) + ":" +
           std::to_string(diagnostic.column);
}

std::unique_ptr<Commands> changes(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string text;
    for (const auto& [from, to] : pairs) {
        text.append("CHANGE ").append(from).append(",").append(to).append("\n");
    }
    return readCommands(text);
}

// CHANGE commands apply in order, each to the name the ones before it left.
TEST(NameCommands, ChangesComposeInOrder) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> commands;
        std::string name;
        std::string entered;
        std::uint32_t command; // the CHANGE that gave the new name (when renamed)
    };
    const std::vector<Case> cases = {
        {{{"A", "B"}}, "A", "B", 0},
        {{{"A", "B"}}, "B", "B", 0},
        {{{"A", "B"}, {"B", "C"}}, "A", "C", 1},
        {{{"A", "B"}, {"B", "C"}}, "B", "C", 1},
        {{{"B", "C"}, {"A", "B"}}, "A", "B", 1},
        {{{"B", "C"}, {"A", "B"}}, "B", "C", 0},
        {{{"A", "B"}, {"B", "A"}}, "A", "A", 0},
        {{{"A", "B"}, {"B", "A"}}, "B", "A", 1},
        {{{"A", "B"}, {"A", "C"}}, "A", "B", 0},
        {{{"A", "A"}}, "A", "A", 0},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<Commands> read = changes(c.commands);
        const NameCommands& commands = read->commands;
        EXPECT_EQ(commands.nameOf(padded(c.name)), padded(c.entered)) << c.name;
        const std::optional<NameCommands::Rename> rename = commands.renameOf(padded(c.name));
        if (c.entered == c.name) {
            EXPECT_FALSE(rename) << c.name;
        } else {
            ASSERT_TRUE(rename) << c.name;
            EXPECT_EQ(rename->change, read->requests.changes[c.command]) << c.name;
            EXPECT_EQ(commandName(read->state, rename->toPlace), padded(c.entered)) << c.name;
        }
    }
}

// The composed map answers as the commands applied one by one do, on random command lists.
TEST(NameCommands, ChangesAnswerAsTheCommandsAppliedOneByOne) {
    std::mt19937 random(29);
    const std::vector<std::string> names = {"A", "B", "C", "D", "E"};
    std::uniform_int_distribution<std::size_t> pick(0, names.size() - 1);
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::pair<std::string, std::string>> pairs(random() % 7);
        for (auto& [from, to] : pairs) {
            from = names[pick(random)];
            to = names[pick(random)];
        }
        const std::unique_ptr<Commands> read = changes(pairs);
        const NameCommands& commands = read->commands;
        for (const std::string& name : names) {
            std::string plain = name;
            for (const auto& [from, to] : pairs) {
                plain = plain == from ? to : plain;
            }
            ASSERT_EQ(commands.nameOf(padded(name)), padded(plain)) << round << " " << name;
        }
    }
}

TEST(NameCommands, DeletesAndNocallsAreSetsOfTheNamesGiven) {
    const std::unique_ptr<Commands> read =
        readCommands("DELETE SQRT\nNOCALL NOPE\nNOCALL NOPE , SQRT\n");
    const NameCommands& commands = read->commands;
    EXPECT_FALSE(commands.empty());
    EXPECT_TRUE(commands.deletes("SQRT  "));
    EXPECT_FALSE(commands.deletes("SQRT"));
    EXPECT_FALSE(commands.deletes("NOPE  "));
    EXPECT_TRUE(commands.leftUnresolved("NOPE  "));
    EXPECT_TRUE(commands.leftUnresolved("SQRT  "));
    EXPECT_FALSE(commands.leftUnresolved("PRINT "));
    std::vector<SymbolName> nocalls;
    commands.forEachNocall([&](const SymbolName& name) { nocalls.push_back(name); });
    EXPECT_EQ(nocalls, (std::vector<SymbolName>{"NOPE  ", "SQRT  "}));
    EXPECT_TRUE(NameCommands().empty());
}

// The indexes against plain sets of the names, over many names in two files (names that share a
// slot, a probe that wraps past the last slot, a name given again): every name given is found,
// once, in the order first given; no other is.
TEST(NameCommands, ManyNamesAnswerAsPlainSets) {
    auto read = std::make_unique<Commands>();
    std::mt19937 random(31);
    std::vector<std::string> given;
    std::string first;
    std::string second = "NOCALL ";
    for (int i = 0; i < 20000; ++i) {
        std::string name = std::to_string(random() % 30000);
        name.insert(name.begin(), 'N');
        given.push_back(name);
        first.append("DELETE ").append(name).append("\n");
        if (i != 0) {
            second.push_back(',');
        }
        second.append(name);
    }
    readLoaderCommands(read->state, first, "first", read->requests);
    readLoaderCommands(read->state, second + "\n", "second", read->requests);
    read->commands = NameCommands(read->state, read->requests);
    std::vector<SymbolName> order;
    std::set<std::string> seen;
    for (std::string name : given) {
        name.resize(6, ' ');
        if (seen.insert(name).second) {
            order.emplace_back(name);
        }
    }
    for (int n = 0; n < 30000; ++n) {
        std::string name = std::to_string(n);
        name.insert(name.begin(), 'N');
        name.resize(6, ' ');
        const bool wanted = seen.contains(name);
        ASSERT_EQ(read->commands.deletes(name), wanted) << name;
        ASSERT_EQ(read->commands.leftUnresolved(name), wanted) << name;
    }
    std::vector<SymbolName> nocalls;
    read->commands.forEachNocall([&](const SymbolName& name) { nocalls.push_back(name); });
    EXPECT_EQ(nocalls, order);
}

// A name entered twice because a CHANGE gave it: the CHANGE that gave it first is found, and
// only a name a definition took from a CHANGE counts as entered renamed.
TEST(NameCommands, TheChangeIntoANameIsFoundForItsFailure) {
    const std::unique_ptr<Commands> read = changes({{"A", "X"}, {"B", "Y"}, {"C", "X"}});
    NameCommands& commands = read->commands;
    const std::optional<NameCommands::Rename> into = commands.renameInto("X     ");
    ASSERT_TRUE(into);
    EXPECT_EQ(into->change, read->requests.changes[0]);
    EXPECT_EQ(placed(read->state, into->toPlace), "cmds:1:10");
    EXPECT_FALSE(commands.renameInto("A     "));
    EXPECT_FALSE(commands.wasEnteredRenamed("X     "));
    commands.enteredRenamed("B     ");
    EXPECT_FALSE(commands.wasEnteredRenamed("X     "));
    EXPECT_TRUE(commands.wasEnteredRenamed("Y     "));
    commands.enteredRenamed("C     ");
    EXPECT_TRUE(commands.wasEnteredRenamed("X     "));
}

} // namespace
} // namespace zendrel
