#include "objfile/symbol_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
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

// Six-character names from a counter, in base 36.
std::string counterName(std::uint32_t number) {
    static constexpr char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string name(6, '0');
    for (std::size_t i = 6; i-- > 0; number /= 36) {
        name[i] = digits[number % 36];
    }
    return name;
}

// Names that collide under a known key, as an input that knew the key would choose them: 1,500
// whose hashes share their low 10 bits (one long run of slots at every table size up to 1024),
// and pairs whose whole 32-bit hashes are equal (the index must tell them apart by the
// name itself). The table must still answer as a scan does.
TEST(SymbolTable, CollidingNamesStillGiveWhatAScanGives) {
    constexpr std::uint64_t key = 0x0123456789ABCDEFULL;
    std::vector<std::string> names;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> byHash; // hash, counter
    for (std::uint32_t n = 0; n < (1U << 21U); ++n) {
        const std::uint32_t hash = SymbolTable::hashName(counterName(n), key);
        if ((hash & 0x3FFU) == 0x1A5U && names.size() < 1500) {
            names.push_back(counterName(n));
        }
        byHash.emplace_back(hash, n);
    }
    std::sort(byHash.begin(), byHash.end());
    std::size_t equalPairs = 0;
    for (std::size_t i = 1; i < byHash.size(); ++i) {
        if (byHash[i].first == byHash[i - 1].first) {
            names.push_back(counterName(byHash[i - 1].second));
            names.push_back(counterName(byHash[i].second));
            ++equalPairs;
        }
    }
    ASSERT_GE(equalPairs, 400U);
    ASSERT_EQ(names.size(), 1500U + 2 * equalPairs);

    Random random(11);
    SymbolTable table(key);
    std::size_t appended = 0;
    for (int i = 0; i < 6000; ++i) {
        const std::string& name = names[random.below(static_cast<std::uint32_t>(names.size()))];
        if (random.chance(2)) {
            const bool isNew = scanLast(table, name) == nullptr;
            ASSERT_EQ(table.appendNew(SymbolEntry{name, i}), isNew) << name;
            appended += isNew ? 1 : 0;
        } else {
            table.append(SymbolEntry{name, i});
            ++appended;
        }
        const std::string& probe = names[random.below(static_cast<std::uint32_t>(names.size()))];
        ASSERT_EQ(table.findLast(probe), scanLast(table, probe)) << probe;
    }
    ASSERT_EQ(table.size(), appended);
    for (const std::string& name : names) {
        ASSERT_EQ(table.findLast(name), scanLast(table, name)) << name;
    }
}

// The key changes the hash: names that collide under one key are spread under another, and a
// table made without a key gets the process's own.
TEST(SymbolTable, TheKeyDecidesWhichNamesCollide) {
    constexpr std::uint64_t key = 0x0123456789ABCDEFULL;
    std::vector<std::string> colliding;
    for (std::uint32_t n = 0; colliding.size() < 64; ++n) {
        if ((SymbolTable::hashName(counterName(n), key) & 0xFFFU) == 0) {
            colliding.push_back(counterName(n));
        }
    }
    std::vector<std::uint32_t> lowBits;
    lowBits.reserve(colliding.size());
    for (const std::string& name : colliding) {
        lowBits.push_back(SymbolTable::hashName(name, key ^ 1U) & 0xFFFU);
    }
    std::sort(lowBits.begin(), lowBits.end());
    EXPECT_GE(std::unique(lowBits.begin(), lowBits.end()) - lowBits.begin(), 60);
    EXPECT_EQ(SymbolTable().key(), SymbolTable().key());
    EXPECT_NE(SymbolTable().key(), key);
}

// A name left unresolved on purpose stands behind the defined entries: records find it
// (findNamed), nothing that lists or looks up definitions does.
TEST(SymbolTable, NamesLeftUnresolvedStandBehindTheDefinedOnes) {
    SymbolTable table(7);
    table.append({"MAIN  ", 0x100});
    table.append({"SQRT  ", 0x108});
    EXPECT_FALSE(table.appendUnresolved("SQRT  ")); // defined: not left unresolved
    EXPECT_TRUE(table.appendUnresolved("NOPE  "));
    EXPECT_FALSE(table.appendUnresolved("NOPE  "));
    EXPECT_EQ(table.size(), 2U);
    ASSERT_EQ(table.entries().size(), 2U);
    EXPECT_EQ(table.entries()[1].name, "SQRT  ");
    ASSERT_EQ(table.allEntries().size(), 3U);
    EXPECT_EQ(table.findLast("NOPE  "), nullptr);
    EXPECT_FALSE(table.contains("NOPE  "));
    const SymbolEntry* nope = table.findNamed("NOPE  ");
    ASSERT_NE(nope, nullptr);
    EXPECT_EQ(nope->value, 0);
    EXPECT_EQ(table.indexOf(*nope), 2U);
    EXPECT_TRUE(table.unresolvedAt(2));
    EXPECT_FALSE(table.unresolvedAt(1));
    EXPECT_EQ(table.findNamed("SQRT  "), table.findLast("SQRT  "));
    EXPECT_THROW(table.append({"LATE  ", 0}), std::logic_error);
    EXPECT_THROW(table.appendNew({"LATE  ", 0}), std::logic_error);
    table.release();
    EXPECT_EQ(table.size(), 0U);
    table.append({"AGAIN ", 1});
    EXPECT_EQ(table.size(), 1U);
}

} // namespace
} // namespace zendrel
