#include "objfile/symbol_table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_helpers.hpp"

namespace zendrel {
namespace {

using testing::Random;

// What the index must answer: the last entry of `name` in a walk of the whole table.
const SymbolEntry* scanLast(const SymbolTable& table, std::string_view name) {
    const SymbolEntry* found = nullptr;
    for (const SymbolEntry& entry : table.entries()) {
        if (entry.name == name) {
            found = &entry;
        }
    }
    return found;
}

TEST(SymbolTable, AppendKeepsEveryEntryAndFindsTheLast) {
    SymbolTable table;
    EXPECT_EQ(table.findLast("MAIN  "), nullptr);
    table.append({"MAIN  ", 1});
    table.append({"MAIN  ", 2});
    table.append({"main  ", 3});
    ASSERT_EQ(table.size(), 3U);
    EXPECT_EQ(table.findLast("MAIN  "), &table.entries()[1]);
    EXPECT_EQ(table.findLast("main  ")->value, 3);
    EXPECT_EQ(table.findLast("MAIN"), nullptr); // blanks count
}

TEST(SymbolTable, AppendNewRefusesANameThatIsThere) {
    SymbolTable table;
    EXPECT_TRUE(table.appendNew({"TABLE ", 1}));
    EXPECT_FALSE(table.appendNew({"TABLE ", 2}));
    EXPECT_TRUE(table.appendNew({"TABLE", 3}));
    ASSERT_EQ(table.size(), 2U);
    EXPECT_EQ(table.findLast("TABLE ")->value, 1);
}

TEST(SymbolTable, NamesNoEntryCanCarryAreNotFound) {
    SymbolTable table;
    table.append({"ABCDEFG", 1});
    table.append({"AB", 2});
    EXPECT_EQ(table.findLast("ABCDEFGH"), nullptr); // longer than seven characters
    EXPECT_FALSE(table.contains(std::string_view("AB\0", 3)));
    EXPECT_TRUE(table.contains("AB"));
}

TEST(SymbolTable, ReleaseEmptiesItAndItCanBeFilledAgain) {
    SymbolTable table;
    for (int i = 0; i < 100; ++i) {
        table.append({std::string("S").append(std::to_string(i)), i});
    }
    table.release();
    EXPECT_EQ(table.size(), 0U);
    EXPECT_FALSE(table.contains("S1"));
    EXPECT_TRUE(table.appendNew({"S1", 7}));
    EXPECT_EQ(table.findLast("S1")->value, 7);
}

// Names from a small pool, so that many repeat; they differ in case, length and trailing blanks.
std::string randomName(Random& random) {
    static const char* const pool[] = {"ALPHA ", "BETA  ", "alpha ", "ALPHA",  "ALPHA  ", "X     ",
                                       "X",      "",       "TABLE ", "TABLE",  "COUNT ",  "A1B2C3",
                                       "A1B2C4", "ZZZZZZ", "SYM   ", "sym   ", "LONGNAME"};
    return pool[random.below(sizeof pool / sizeof pool[0])];
}

TEST(SymbolTable, LookupsEqualAScanOfTheWholeTable) {
    for (std::uint32_t seed = 1; seed <= 50; ++seed) {
        Random random(seed);
        SymbolTable table;
        std::size_t appended = 0;
        const int rounds = random.between(0, 400);
        for (int i = 0; i < rounds; ++i) {
            const SymbolEntry entry{randomName(random), random.between(-50, 50)};
            if (random.chance(3)) {
                const bool isNew = scanLast(table, entry.name) == nullptr;
                ASSERT_EQ(table.appendNew(entry), isNew) << seed << " " << entry.name;
                appended += isNew ? 1 : 0;
            } else {
                table.append(entry);
                ++appended;
            }
            const std::string probe = randomName(random);
            ASSERT_EQ(table.findLast(probe), scanLast(table, probe)) << seed << " " << probe;
            ASSERT_EQ(table.contains(probe), scanLast(table, probe) != nullptr);
        }
        ASSERT_EQ(table.size(), appended);
    }
}

TEST(SymbolTable, LookupsEqualAScanForManyDistinctNames) {
    // Enough names for the index to grow many times over.
    Random random(7);
    SymbolTable table;
    std::vector<std::string> appended;
    for (int i = 0; i < 20000; ++i) {
        std::string name(6, ' ');
        for (char& c : name) {
            c = static_cast<char>('0' + random.below(43)); // digits, some punctuation, letters
        }
        if (random.chance(4) && !appended.empty()) {
            name = appended[random.below(static_cast<std::uint32_t>(appended.size()))];
        }
        table.append(SymbolEntry{name, i});
        appended.push_back(name);
    }
    for (int probe = 0; probe < 2000; ++probe) {
        const std::string& name =
            appended[random.below(static_cast<std::uint32_t>(appended.size()))];
        ASSERT_EQ(table.findLast(name), scanLast(table, name)) << name;
    }
    EXPECT_EQ(table.findLast("~~~~~~"), nullptr);
    EXPECT_FALSE(table.contains("~~~~~~"));
}

} // namespace
} // namespace zendrel
