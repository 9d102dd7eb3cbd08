#include "objfile/control_section.hpp"
#include "objfile/loader_commands.hpp"
#include "objfile/run_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "random_text.hpp"
#include "test_helpers.hpp"

namespace zendrel {
namespace {

using testing::failureOf;
using testing::headerLine;
using testing::hex;
using testing::PlainSection;
using testing::Random;
using testing::recordLine;
using testing::storeRandomText;

using Entries = std::vector<std::pair<std::string, std::int32_t>>;

Entries entriesOf(std::span<const SymbolEntry> list) {
    Entries entries;
    for (const SymbolEntry& entry : list) {
        entries.emplace_back(entry.name.view(), entry.value);
    }
    return entries;
}

TEST(ControlSection, BuiltFromItsHeaderAndEnteredInTheTable) {
    SymbolTable table;
    const ControlSection small(table, 0x4000, "HSMALL 000000000014");
    EXPECT_EQ(small.name, "SMALL ");
    EXPECT_EQ(small.loadAddress, 0x4000);
    EXPECT_EQ(small.length, 0x14);
    EXPECT_EQ(small.bufferSize(), 1024U);
    EXPECT_EQ(small.image[1023], 0);
    EXPECT_EQ(small.byteState[0], ByteState::Reserved);
    EXPECT_EQ(small.byteState[1023], ByteState::Reserved);
    const ControlSection big(table, 0x4014, "HBIG   000000000801");
    EXPECT_EQ(big.bufferSize(), 0x801U);
    EXPECT_EQ(entriesOf(table.entries()), (Entries{{"SMALL ", 0x4000}, {"BIG   ", 0x4014}}));

    EXPECT_EQ(failureOf([&] { ControlSection cut(table, 0, "HCUT   000000"); }),
              "Truncated Record");
    EXPECT_EQ(table.size(), 2U);
}

class Section : public ::testing::Test {
  protected:
    SymbolTable table;
    ControlSection section{table, 0x1000, "HMAIN  000000000010"};
    NameCommands none; // renames nothing
};

TEST_F(Section, DefinedSymbolsGetAbsoluteAddresses) {
    defineSymbols(section, table, "DFIRST 000000SECOND00000C", {}, none);
    defineSymbols(section, table, "T not a define record", {}, none);
    EXPECT_EQ(entriesOf(table.entries()),
              (Entries{{"MAIN  ", 0x1000}, {"FIRST ", 0x1000}, {"SECOND", 0x100C}}));

    // Addresses wrap modulo 2^32.
    ControlSection high(table, 0x7FFFFFF0, "HHIGH  000000000000");
    defineSymbols(high, table, "DOVER  000020", {}, none);
    EXPECT_EQ(table.findLast("OVER  ")->value, static_cast<std::int32_t>(0x80000010U));
}

TEST_F(Section, DuplicateOrCutShortDefineEntryKeepsTheEntriesBeforeIt) {
    EXPECT_EQ(failureOf([&] {
                  defineSymbols(section, table, "DSYMA  000001SYMB  000002SYMA  000003SYMC  000004",
                                {}, none);
              }),
              "Duplicate External Symbol SYMA  ");
    EXPECT_EQ(failureOf([&] { defineSymbols(section, table, "DMAIN  000001", {}, none); }),
              "Duplicate External Symbol MAIN  ");
    EXPECT_EQ(failureOf([&] { defineSymbols(section, table, "DSYMD  000004SYME  ", {}, none); }),
              "Truncated Record");
    EXPECT_EQ(
        entriesOf(table.entries()),
        (Entries{{"MAIN  ", 0x1000}, {"SYMA  ", 0x1001}, {"SYMB  ", 0x1002}, {"SYMD  ", 0x1004}}));
}

TEST_F(Section, EachReferRecordEndsWithTheSectionsOwnName) {
    addReferences(section, "R02TABLE 03BUF", 0, none);
    addReferences(section, "R", 0, none);
    // One entry a number: the own name's 01, given again, takes its earlier place.
    EXPECT_EQ(entriesOf(section.references),
              (Entries{{"TABLE ", 2}, {"BUF   ", 3}, {"MAIN  ", 1}}));
    EXPECT_EQ(section.findReference(1), section.references.data() + 2);
    EXPECT_EQ(section.findReference(2), section.references.data());
    EXPECT_EQ(section.findReference(4), nullptr);

    // A number given again names what the later entry names.
    addReferences(section, "R03COUNT 02LIST  ", 0, none);
    EXPECT_EQ(entriesOf(section.references),
              (Entries{{"LIST  ", 2}, {"COUNT ", 3}, {"MAIN  ", 1}}));

    // Cut short after a number (as a refer record of bare names may be): a blank name.
    addReferences(section, "R04LIST  05", 0, none);
    EXPECT_EQ(section.findReference(5), section.references.data() + 4);
    EXPECT_EQ(section.references[4].name, "      ");
}

// Under CHANGE commands a define entry and a refer entry enter under their new names, and the
// define entry's new name is marked as one a CHANGE gave (a second entry of it is that command's
// fault); the names no command renames keep theirs.
TEST_F(Section, DefineAndReferEntriesEnterUnderTheNamesAChangeGives) {
    RunState commandsRead; // keeps the commands file's text, where the commands are read
    LinkRequests requests;
    readLoaderCommands(commandsRead, "CHANGE OLD,NEW\n", "cmds", requests);
    NameCommands commands(commandsRead, requests);
    defineSymbols(section, table, "DOLD   000004KEEP  000008", {}, commands);
    addReferences(section, "R02OLD   03KEEP  ", 4, commands);
    EXPECT_EQ(entriesOf(table.entries()),
              (Entries{{"MAIN  ", 0x1000}, {"NEW   ", 0x1004}, {"KEEP  ", 0x1008}}));
    EXPECT_EQ(entriesOf(section.references),
              (Entries{{"NEW   ", 2}, {"KEEP  ", 3}, {"MAIN  ", 1}}));
    EXPECT_TRUE(commands.wasEnteredRenamed("NEW   "));
    EXPECT_FALSE(commands.wasEnteredRenamed("KEEP  "));
}

// A two-digit number given again is warned about where the later entry stands, except the 01 that
// every refer record ends with: a later record may give it again through the section's own name,
// but not another name.
TEST(ReferenceWarnings, EachNumberGivenAgainButTheOwnNamesOne) {
    struct Case {
        std::vector<std::string> records;
        std::vector<std::pair<std::size_t, std::uint32_t>> warned; // (record, column)
        std::string number;                                        // of each warning
    };
    const std::vector<Case> cases = {
        {{"R02TABLE ", "R01MAIN  03BUF   "}, {}, ""},
        {{"R01MAIN  ", "R01MAIN  ", "R01MAIN  "}, {}, ""},
        {{"R02TABLE ", "R03BUF   01OTHER "}, {{1, 10}}, "01"},
        {{"R01OTHER 01MAIN  "}, {{0, 10}}, "01"},
        {{"R01OTHER ", "R01OTHER "}, {{1, 2}}, "01"},
        {{"R02TABLE 03BUF   02LIST  "}, {{0, 18}}, "02"},
        {{"R02TABLE ", "R0ALIST  02LIST  "}, {{1, 10}}, "02"},
        {{"RLISTB LISTC ", "RLISTB LISTC "}, {}, ""}, // bare names: no numbers
    };
    for (const Case& c : cases) {
        SymbolTable table;
        ControlSection section(table, 0x1000, "HMAIN  000000000010");
        std::vector<std::pair<std::size_t, std::uint32_t>> warned;
        for (std::size_t r = 0; r < c.records.size(); ++r) {
            const RecordWarnings warnings = addReferences(section, c.records[r], 0, NameCommands());
            for (const RecordWarning& warning : warnings) {
                warned.emplace_back(r, warning.column);
                EXPECT_EQ(warning.message, "reference number " + c.number +
                                               " was entered before in this section; this "
                                               "entry replaces it")
                    << c.records[r];
            }
        }
        EXPECT_EQ(warned, c.warned) << c.records.back();
        EXPECT_EQ(section.findReference(1)->name, "MAIN  ") << c.records.back();
    }
}

// However refer records repeat their numbers, a lookup finds what the last entry of the number
// gave (the section's own name for 01 after each record), and the list holds one entry a number.
TEST(ReferenceLookup, FindsTheLastEntryOfEachNumber) {
    for (std::uint32_t seed = 1; seed <= 100; ++seed) {
        Random random(seed);
        SymbolTable table;
        ControlSection section(table, 0x1000, headerLine("MAIN", 0x20));
        std::map<std::uint32_t, std::string> last; // number -> the name its last entry gave
        const int records = random.between(0, 6);
        for (int r = 0; r < records; ++r) {
            std::string line = "R";
            const int entries = random.between(0, 5);
            for (int e = 0; e < entries; ++e) {
                // Numbers from a small range so that they repeat, some not hexadecimal at all.
                line += random.chance(8) ? std::string("G1") : hex(random.below(8), 2);
                line += random.chance(2) ? "TABLE " : "COUNT ";
            }
            if (random.chance(3) && line.size() > 1) {
                line.pop_back(); // a last name that lost a trailing character
            }
            addReferences(section, line, 0, NameCommands());
            for (const SymbolEntry& entry : readReferRecord(line).entries) {
                last[static_cast<std::uint32_t>(entry.value)] = std::string(entry.name.view());
            }
            last[1] = "MAIN  ";
        }
        ASSERT_EQ(section.references.size(), last.size()) << seed;
        for (std::uint32_t number = 0; number < 300; ++number) {
            const SymbolEntry* found = section.findReference(number);
            const auto expected = last.find(number);
            ASSERT_EQ(found != nullptr, expected != last.end()) << seed << " " << number;
            if (found != nullptr) {
                ASSERT_EQ(found->name.view(), expected->second) << seed << " " << number;
            }
        }
        ASSERT_EQ(section.findReference(0xFFFFFFFFU), nullptr);
    }
}

TEST_F(Section, TextIsStoredAndMarkedLoaded) {
    storeText(section, "T0000000300112A");
    storeText(section, "T00000202FFEE"); // overlaps the first at position 2
    EXPECT_EQ(section.textCursor, 4);
    const std::uint8_t bytes[] = {0x00, 0x11, 0xFF, 0xEE, 0x00};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(section.image[i], bytes[i]) << i;
        EXPECT_EQ(section.byteState[i], i < 4 ? ByteState::Loaded : ByteState::Reserved) << i;
    }
    // Past the section's length but inside its buffer: the byte is kept, its state is not.
    storeText(section, "T0003FF0177");
    EXPECT_EQ(section.image[0x3FF], 0x77);
    EXPECT_EQ(section.byteState[0x3FF], ByteState::Reserved);
    EXPECT_EQ(section.image.writtenPastLength(), 1U);
    // No byte: nothing is outside, wherever it starts.
    storeText(section, "TFFFFFF00");
    EXPECT_EQ(section.textCursor, 0xFFFFFF);
}

// Every position up to max(1024, length) takes text: the bytes of a record that fit are stored,
// the first one past the buffer fails.
// The slips of a miscounted text record, at the pair where they show.
TEST_F(Section, TextOfAMiscountedRecordIsWarnedAbout) {
    const struct {
        const char* line;
        std::vector<std::uint32_t> columns;
        const char* says;
    } cases[] = {
        {"T0000000301020304", {16}, "1 more byte after them is not loaded"},
        {"T000000030102030405", {16}, "2 more bytes after them are not loaded"},
        {"T00000003010203 X", {16}, "what follows them is not read"},
        {"T0000000401020307", {}, ""},
        {"T000000040102030", {16}, "it reads as 00"},
        {"T000000040102037", {16}, "it reads as 07"},
        {"T00000003010203   ", {}, ""}, // trailing blanks
        {"T000000000102", {10}, "past the 00 (hex) bytes"},
    };
    for (const auto& c : cases) {
        const RecordWarnings warnings = storeText(section, c.line);
        std::vector<std::uint32_t> columns;
        for (const RecordWarning& warning : warnings) {
            columns.push_back(warning.column);
            EXPECT_NE(warning.message.find(c.says), std::string::npos) << warning.message;
        }
        EXPECT_EQ(columns, c.columns) << c.line;
    }
}

TEST(SectionEdges, TextJustPastTheBufferStillFails) {
    for (const std::uint32_t length : {0x10U, 0x400U, 0x401U, 0x9A3U}) {
        const auto last = static_cast<std::uint32_t>(std::max<std::size_t>(1024, length) - 1);
        SymbolTable table;
        ControlSection section(table, 0, headerLine("EDGE", length));
        EXPECT_EQ(failureOf([&] { storeText(section, recordLine('T', hex(last, 6), "02AABB")); }),
                  "Text Record Outside Control Section")
            << length;
        EXPECT_EQ(section.image[last], 0xAA);
        EXPECT_EQ(section.byteState[last], last < length ? ByteState::Loaded : ByteState::Reserved);
        EXPECT_EQ(section.textCursor, static_cast<std::int32_t>(last + 1));
    }
}

// The buffers hold the section's length and, past it, only the bytes that have been written; the
// bytes must read as plain arrays of max(1024, length) positions: text records anywhere, beyond
// the length too, overlapping. The states past the length are not kept and read Reserved.
TEST(SectionBuffers, TakeTextAsPlainArraysOfTheirFullSize) {
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        Random random(seed);
        const std::uint32_t length =
            random.chance(4) ? 1024 + random.below(2048) : random.below(1024);
        const std::size_t positions = std::max<std::size_t>(1024, length);
        SymbolTable table;
        ControlSection section(table, 0x2000, headerLine("SECT", length));
        const PlainSection plain = storeRandomText(random, section);
        ASSERT_EQ(section.bufferSize(), positions);
        ASSERT_EQ(section.image.storedSize(), length);
        ASSERT_EQ(section.byteState.storedSize(), length);
        ASSERT_EQ(section.image.writtenPastLength(),
                  static_cast<std::size_t>(std::count(plain.state.begin() + length,
                                                      plain.state.end(), ByteState::Loaded)))
            << seed;
        for (std::size_t i = 0; i < positions; ++i) {
            ASSERT_EQ(section.image[i], plain.image[i]) << seed << " at " << i;
            ASSERT_EQ(section.byteState[i], i < length ? plain.state[i] : ByteState::Reserved)
                << seed << " at " << i;
        }
    }
}

} // namespace
} // namespace zendrel
