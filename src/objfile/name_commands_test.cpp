#include "objfile/name_commands.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace zendrel {
namespace {

LinkRequests changes(const std::vector<std::pair<std::string, std::string>>& pairs) {
    LinkRequests requests;
    for (const auto& [from, to] : pairs) {
        requests.changes.push_back({SymbolName(from), SymbolName(to), {}, 0});
    }
    return requests;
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
        const NameCommands commands(changes(c.commands));
        EXPECT_EQ(commands.nameOf(c.name), SymbolName(c.entered)) << c.name;
        const NameCommands::Rename* rename = commands.renameOf(c.name);
        if (c.entered == c.name) {
            EXPECT_EQ(rename, nullptr) << c.name;
        } else {
            ASSERT_NE(rename, nullptr) << c.name;
            EXPECT_EQ(rename->command, c.command) << c.name;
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
        const NameCommands commands(changes(pairs));
        for (const std::string& name : names) {
            std::string plain = name;
            for (const auto& [from, to] : pairs) {
                plain = plain == from ? to : plain;
            }
            ASSERT_EQ(commands.nameOf(name), SymbolName(plain)) << round << " " << name;
        }
    }
}

TEST(NameCommands, DeletesAndNocallsAreSetsOfTheNamesGiven) {
    LinkRequests requests;
    requests.deletes.push_back({SymbolName("SQRT  "), {}});
    requests.nocalls.push_back({SymbolName("NOPE  "), {}});
    requests.nocalls.push_back({SymbolName("NOPE  "), {}});
    requests.nocalls.push_back({SymbolName("SQRT  "), {}});
    const NameCommands commands(requests);
    EXPECT_FALSE(commands.empty());
    EXPECT_TRUE(commands.deletes("SQRT  "));
    EXPECT_FALSE(commands.deletes("SQRT"));
    EXPECT_TRUE(commands.leftUnresolved("NOPE  "));
    EXPECT_FALSE(commands.leftUnresolved("PRINT "));
    EXPECT_EQ(commands.nocalls(), (std::vector<SymbolName>{"NOPE  ", "SQRT  "}));
    EXPECT_TRUE(NameCommands().empty());
}

} // namespace
} // namespace zendrel
