/*
 * Checks the index of a text's sections and the library search apart: the index from record text,
 * the search from sections built by hand, so no text is parsed for it. The section helper lays the
 * names out as an IndexedSection expects them, and namesOf and describe turn results into strings.
 * One comparison then covers a whole list with its order, and a failure prints all of it.
 */
#include "objfile/library_search.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace zendrel {
namespace {

// Gives each name as its view, a colon and its line. The view keeps the padding, so a
// six-character name of five letters shows as "FIRST :2".
std::vector<std::string> namesOf(std::span<const NamedLine> named) {
    std::vector<std::string> names;
    for (const NamedLine& entry : named) {
        names.push_back(std::string(entry.name.view()) + ":" + std::to_string(entry.line));
    }
    return names;
}

TEST(LibraryIndex, EachSectionWithWhatItDefinesRefersToAndUses) {
    const std::string text = "T000000\n"             // before any header: no section
                             "HFIRST 000000000010\n" // line 2
                             "DAAA   000001BBB   000002\n"
                             "R02CCC   03DDD   \n"
                             "M00000005+02\n"  // by number: CCC
                             "M00000005+EEE\n" // by name
                             "M00000005+03X\n" // 03 is a number here: DDD
                             "M00000005+07\n"  // a number without an entry: nothing
                             "\n"
                             "HSECOND000000000004\r\n" // line 10
                             "M00000006+01\n" // 01 is the section's own only after an R record
                             "R\n"
                             "M00000006+01\n"
                             "M00000006+0AFAR\n"; // no entry 0A: the name 0AFAR
    const std::vector<IndexedSection> sections = indexSections(text);
    ASSERT_EQ(sections.size(), 2U);
    EXPECT_EQ(sections[0].name, "FIRST ");
    EXPECT_EQ(sections[0].headerLine, 2U);
    // The T record before the first header takes eight characters with its newline, so the header
    // line begins at offset 8.
    EXPECT_EQ(sections[0].begin, 8U);
    EXPECT_EQ(sections[0].end, text.find("HSECOND"));
    EXPECT_EQ(sections[1].begin, text.find("HSECOND"));
    EXPECT_EQ(sections[1].end, text.size());
    EXPECT_EQ(namesOf(sections[0].definitions()),
              (std::vector<std::string>{"FIRST :2", "AAA   :3", "BBB   :3"}));
    EXPECT_EQ(namesOf(sections[0].referenceNames()),
              (std::vector<std::string>{"CCC   :4", "DDD   :4"}));
    EXPECT_EQ(namesOf(sections[0].useNames()),
              (std::vector<std::string>{"CCC   :5", "EEE   :6", "DDD   :7"}));
    EXPECT_EQ(namesOf(sections[1].useNames()),
              (std::vector<std::string>{"SECOND:11", "SECOND:13", "0AFAR :14"}));
}

// A library of sections given as "NAME defines... / refers...".
IndexedSection section(const std::string& name, const std::vector<std::string>& defines,
                       const std::vector<std::string>& refers) {
    IndexedSection indexed;
    indexed.name = name;
    indexed.names.push_back({name, 1});
    for (const std::string& define : defines) {
        indexed.names.push_back({define, 2});
    }
    // Taken after the definitions and before the references are added, since the spans are cut by
    // these two positions.
    indexed.references = static_cast<std::uint32_t>(indexed.names.size());
    std::uint32_t line = 3;
    for (const std::string& refer : refers) {
        indexed.names.push_back({refer, line++});
    }
    // Equal to the list's length, so useNames() is empty and needed() gives the references alone.
    indexed.uses = static_cast<std::uint32_t>(indexed.names.size());
    return indexed;
}

std::string describe(const std::vector<ChosenSection>& chosen) {
    std::string text;
    for (const ChosenSection& at : chosen) {
        text += std::to_string(at.library) + "." + std::to_string(at.section) + " for " +
                std::string(at.symbol.view()) + " by " + (at.byChosen ? "chosen " : "loaded ") +
                std::to_string(at.neededBy) + ":" + std::to_string(at.line) + "; ";
    }
    return text;
}

TEST(LibrarySearch, ChoosesTheFirstDefinerOfEachNeededNameInOrder) {
    const std::vector<IndexedSection> loaded = {
        section("MAIN", {"OWN"}, {"OWN", "B", "MAIN", "NOWHRE", "A"}),
    };
    const std::vector<std::vector<IndexedSection>> libraries = {
        {section("A", {}, {"C"}), section("B", {"BB"}, {"A", "B"}), section("UNUSED", {}, {"X"})},
        // B again, and C, whose section needs A: a cycle back to a chosen one.
        {section("B2", {"B"}, {}), section("CSEC", {"C"}, {"A", "BB"})},
    };
    EXPECT_EQ(describe(searchLibraries(loaded, libraries)),
              "0.1 for B by loaded 0:4; 0.0 for A by loaded 0:7; 1.1 for C by chosen 1:3; ");
}

std::string chainName(int i) {
    std::string name = std::to_string(i);
    name.insert(name.begin(), 'S');
    return name;
}

TEST(LibrarySearch, NoLibrariesChoosesNothingAndAChainIsFollowedToItsEnd) {
    EXPECT_TRUE(searchLibraries({section("MAIN", {}, {"A"})}, {}).empty());
    std::vector<IndexedSection> chain;
    chain.reserve(300);
    for (int i = 0; i < 300; ++i) {
        // Each section needs the next one's name. The last needs S300, which nothing defines, and
        // so ends the chain.
        chain.push_back(section(chainName(i), {}, {chainName(i + 1)}));
    }
    const std::vector<ChosenSection> chosen =
        searchLibraries({section("MAIN", {}, {"S0"})}, {chain});
    ASSERT_EQ(chosen.size(), 300U);
    EXPECT_EQ(chosen.back().section, 299U);
    EXPECT_TRUE(chosen.back().byChosen);
    // MAIN brings in S0, and from there each section is needed by the one chosen just before it,
    // so the last, at position 299, names 298.
    EXPECT_EQ(chosen.back().neededBy, 298U);
}

// MAIN needs Y, which only the later OTHER defines among the loaded sections, so the definitions
// of all of them must count before the first lookup.
TEST(LibrarySearch, ANameTheLoadedSectionsDefineIsNotLookedUp) {
    const std::vector<ChosenSection> chosen =
        searchLibraries({section("MAIN", {"X"}, {"X", "Y"}), section("OTHER", {"Y"}, {})},
                        {{section("LX", {"X"}, {}), section("LY", {"Y"}, {})}});
    EXPECT_TRUE(chosen.empty());
}

} // namespace
} // namespace zendrel
