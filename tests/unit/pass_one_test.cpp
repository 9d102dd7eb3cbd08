/*
 * Checks how pass 1 turns object-program text into control sections, an external symbol table and
 * running addresses. Record text goes through loadObjectText into a RunState, which the tests then
 * read directly; malformed input surfaces as std::runtime_error with a fixed message. The state
 * carries over between loads in one test, so later texts continue from the sections, symbols and
 * next-section address that earlier ones left. Tests that need their own start address or several
 * independent runs build a RunState themselves. Modification-record parsing and file opening are
 * tested apart from the fixture.
 */
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

#include "objfile/object_reader.hpp"

namespace zendrel {
namespace {

// Runs pass 1 over object texts with a fresh run state, as the driver would.
class PassOne : public ::testing::Test {
  protected:
    void load(std::string_view text, std::int32_t start = 0x4000) {
        // The start address takes effect on the first load of a test. Later calls ignore the
        // argument, so the next-section address reached so far is not reset.
        if (!started_) {
            state.startAddress = start;
            state.nextSectionAddress = start;
            started_ = true;
        }
        loadObjectText(state, text);
    }

    // The message of the failure that pass 1 raises for `text`.
    std::string failureOf(std::string_view text, std::int32_t start = 0x4000) {
        try {
            load(text, start);
        } catch (const std::runtime_error& failure) {
            // A failure must leave the state still marked as pass 1, so whoever catches it can
            // tell which pass stopped.
            EXPECT_EQ(state.currentPass, 1);
            return failure.what();
        }
        // Returned instead of failing here, so that the caller's comparison reports it next to the
        // expected message.
        return "no failure";
    }

    // An index past the last section makes at() throw, which fails the test instead of reading out
    // of bounds.
    const ControlSection& section(std::size_t index) const { return *state.SectionList.at(index); }

    // Copies the table into plain pairs in entry order, so one comparison checks names, values and
    // order together.
    std::vector<std::pair<std::string, std::int32_t>> table() const {
        std::vector<std::pair<std::string, std::int32_t>> entries;
        for (const SymbolEntry& entry : state.ExternalSymbolTable.entries()) {
            entries.emplace_back(entry.name, entry.value);
        }
        return entries;
    }

    RunState state;

  private:
    bool started_ = false;
};

using Entries = std::vector<std::pair<std::string, std::int32_t>>;

TEST_F(PassOne, BuildsSectionsBytesAndTable) {
    load("HALPHA 000000000014\n"
         "DSTARTA000000BUFA  00000CHIGH  000040\n"
         "T0000000300112A\n"
         "T00000202FFEE\n"
         "M00000105+01 whole line kept\n"
         "E000000\n"
         "HBETA  00000000000A\n"
         "E\n");
    ASSERT_EQ(state.SectionList.size(), 2U);
    const ControlSection& alpha = section(0);
    EXPECT_EQ(alpha.name, "ALPHA ");
    EXPECT_EQ(alpha.loadAddress, 0x4000);
    EXPECT_EQ(alpha.length, 0x14);
    // ALPHA starts at 0x4000 and is 0x14 long, so its end record moves BETA to 0x4014; BETA's
    // length of 0x0A then gives 0x401E.
    EXPECT_EQ(section(1).loadAddress, 0x4014);
    EXPECT_EQ(state.nextSectionAddress, 0x401E);
    // Set by ALPHA's end record, 0x4000 + 0. BETA's bare E carries no address and leaves it alone.
    EXPECT_EQ(state.executionAddress, 0x4000);

    // The second text record overlaps the first at position 2.
    EXPECT_EQ(alpha.image[0], 0x00);
    EXPECT_EQ(alpha.image[1], 0x11);
    EXPECT_EQ(alpha.image[2], 0xFF);
    EXPECT_EQ(alpha.image[3], 0xEE);
    EXPECT_EQ(alpha.image[4], 0x00);
    EXPECT_EQ(alpha.byteState[3], ByteState::Loaded);
    EXPECT_EQ(alpha.byteState[4], ByteState::Reserved);
    // The buffer holds 1024 bytes although the section is only 0x14 long; bytes that no text
    // record filled stay Reserved.
    EXPECT_EQ(alpha.byteState[1023], ByteState::Reserved);
    EXPECT_EQ(alpha.textCursor, 4);
    // In order: address 1, length 5, reference number 1, true for a plus sign, and false because
    // the line is long enough. The trailing words on the line are ignored.
    EXPECT_EQ(alpha.modifications, (std::vector<ModificationRecord>{{1, 5, 1, true, false}}));

    // Symbol values are the section's load address plus the record's offset. HIGH lies at offset
    // 0x40, past the section's length of 0x14, and is still accepted.
    EXPECT_EQ(table(), (Entries{{"ALPHA ", 0x4000},
                                {"STARTA", 0x4000},
                                {"BUFA  ", 0x400C},
                                {"HIGH  ", 0x4040},
                                {"BETA  ", 0x4014}}));
}

TEST_F(PassOne, ReferenceListsEndEachRecordWithTheSectionsOwnName) {
    load("HMAIN  000000000003\n"
         "R02TABLE 03BUF\n" // the last name lost its trailing blanks
         "R\n"
         "HOTHER 000000000003\n");
    const auto refs = [](const ControlSection& s) {
        Entries entries;
        for (const SymbolEntry& entry : s.references) {
            entries.emplace_back(entry.name, entry.value);
        }
        return entries;
    };
    // Both R records append the section's own name under number 1, even the one with no entries,
    // hence MAIN twice.
    EXPECT_EQ(refs(section(0)),
              (Entries{{"TABLE ", 2}, {"BUF   ", 3}, {"MAIN  ", 1}, {"MAIN  ", 1}}));
    EXPECT_TRUE(section(1).references.empty());
    EXPECT_EQ(section(1).findReference(1), nullptr);
    // The last entry for a number counts.
    ASSERT_NE(section(0).findReference(1), nullptr);
    EXPECT_EQ(section(0).findReference(1), &section(0).references[3]);
}

TEST_F(PassOne, RecordsThatHoldOnlyTheirLetterOrZeroBytes) {
    load("HPROG  000000000010\nD\nT00000800\nE\n");
    EXPECT_EQ(state.ExternalSymbolTable.size(), 1U);
    EXPECT_EQ(section(0).textCursor, 8);
    EXPECT_EQ(section(0).byteState[8], ByteState::Reserved);
}

TEST_F(PassOne, EndRecords) {
    // "E" alone: no address, but the next section still moves on.
    load("HONE   000000000010\nE000004\nHTWO   000000000008\nE\n");
    // The end record's address is added to the section's load address before the next-section
    // address advances: 0x4000 + 4. TWO's bare E does not change it.
    EXPECT_EQ(state.executionAddress, 0x4004);
    EXPECT_EQ(state.nextSectionAddress, 0x4018);
    // Blanks after the letter: an address that reads 0, the current next-section address.
    load("HTHREE000000000002\nE  \n");
    EXPECT_EQ(state.executionAddress, 0x4018);
    // A second end record advances again and adds its address to the advanced value.
    load("HFOUR  000000000004\nE\nE000001\n");
    // FOUR loads at 0x401A. The first E advances to 0x401E, the second adds its 1 to that and then
    // advances by 4 again to 0x4022.
    EXPECT_EQ(state.nextSectionAddress, 0x4022);
    EXPECT_EQ(state.executionAddress, 0x401E + 1);
    // Without an end record the next section gets the same load address.
    load("HFIVE  000000000004\nHSIX   000000000004\n");
    EXPECT_EQ(state.SectionList[4]->loadAddress, state.SectionList[5]->loadAddress);
}

TEST_F(PassOne, TextOnlyEndsAtCtrlZOrNulAndIgnoresCarriageReturns) {
    load("\r\n\r\nHPR\rOG  000000000004\r\n\r\n\nT00000001\r42\r\nE\x1AHJUNK  000000000001\n");
    ASSERT_EQ(state.SectionList.size(), 1U);
    EXPECT_EQ(section(0).name, "PROG  ");
    EXPECT_EQ(section(0).image[0], 0x42);
    // The explicit length of 40 carries the view past the NUL; built from the literal alone it
    // would end there, and the JUNK record would never reach the loader.
    load(std::string_view("HNUL   000000000001\n\0HJUNK  000000000001\n", 40));
    EXPECT_EQ(state.SectionList.size(), 2U);
}

TEST_F(PassOne, NamesCompareByteForByte) {
    load("HPROG  000000000004\nDABC   000000abc   000001ABC  X000002ABC 000003\n");
    // PROG plus four names that differ in case or in a single position. Names are always six
    // characters, so the last one is "ABC 00", with 0003 left for its address.
    EXPECT_EQ(state.ExternalSymbolTable.size(), 5U);
}

TEST_F(PassOne, DuplicateSymbolKeepsTheEntriesBeforeIt) {
    EXPECT_EQ(failureOf("HPROG  000000000010\nDSYMA  000001SYMB  000002SYMA  000003SYMC  000004\n"),
              "Duplicate External Symbol SYMA  ");
    EXPECT_EQ(table(), (Entries{{"PROG  ", 0x4000}, {"SYMA  ", 0x4001}, {"SYMB  ", 0x4002}}));
}

TEST_F(PassOne, HeaderNamedLikeAnEarlierEntryIsRefused) {
    EXPECT_EQ(failureOf("HFIRST 000000000003\nDLABEL 000001\nE\nHLABEL 000000000003\n"),
              "Duplicate External Symbol LABEL ");
    // The duplicate is found before the new section joins the list, so only FIRST remains.
    EXPECT_EQ(state.SectionList.size(), 1U);
}

TEST_F(PassOne, FailuresOfMalformedRecords) {
    struct Case {
        const char* text;
        const char* message;
    };
    // A line of blanks is a record with an unknown letter, unlike an empty line, which is skipped.
    // The text record at 0x3FF has room for its first byte but not its second, since the limit is
    // the 1024-byte buffer and not the section's length of 4.
    const Case cases[] = {
        {"HPROG  000000000004\n   \n", "Unknown Record Type"},
        {"HPROG  000000000004\n\tT\n", "Unknown Record Type"},
        {"HPROG  000000000004\ne\n", "Unknown Record Type"},
        {"E\n", "Missing Header Record"},
        {"M00000005+01\nHPROG  000000000004\n", "Missing Header Record"},
        {"HPROG  000000\n", "Truncated Record"},
        {"HPROG  000000000004\nDSYMA  \n", "Truncated Record"},
        {"HPROG  000000000004\nDSYM\n", "Truncated Record"},
        {"HPROG  000000000004\nR02\n", "Truncated Record"},
        {"HPROG  000000000004\nR02TABLE 0\n", "Truncated Record"},
        {"HPROG  000000000004\nT000000\n", "Truncated Record"},
        {"HPROG  000000000004\nT00000002AA\n", "Truncated Record"},
        {"HPROG  000000000004\nT0003FF02AABB\n", "Text Record Outside Control Section"},
        {"HPROG  000000100001\n", "Control Section Exceeds Memory PROG  "},
        {"", "Could not read from specified file."},
        {"\r\r\r", "Could not read from specified file."},
        {"\x1AHPROG  000000000004\n", "Could not read from specified file."},
    };
    for (const Case& c : cases) {
        // A new state per case, because a section left by an earlier case would hide the
        // missing-header failures.
        RunState fresh;
        fresh.startAddress = fresh.nextSectionAddress = 0;
        std::string message = "no failure";
        try {
            loadObjectText(fresh, c.text);
        } catch (const std::runtime_error& failure) {
            message = failure.what();
        }
        EXPECT_EQ(message, c.message) << c.text;
    }
}

TEST_F(PassOne, FieldsCutShortAreReadFromTheCharactersPresent) {
    load("HPROG  0000005\n" // a one-digit length
         "DSYMA  1\n"       // a one-digit address
         "R0ATAB\n"         // a name of three characters, filled with blanks
         "T0000020\n"       // a one-digit count of 0
         "T00000802414\n",  // the last byte pair has one digit
         0);
    // A field takes whatever characters remain: after the six-digit address only "5" is left, so
    // the length is 5.
    EXPECT_EQ(section(0).length, 5);
    EXPECT_EQ(table().back(), (std::pair<std::string, std::int32_t>{"SYMA  ", 1}));
    EXPECT_EQ(section(0).references.front().name, "TAB   ");
    EXPECT_EQ(section(0).references.front().value, 0x0A);
    EXPECT_EQ(section(0).image[8], 0x41);
    // The digits 414 split into 41 and a lone 4, which is read as 0x04 and not 0x40. Both bytes
    // count, so the cursor ends at 8 + 2.
    EXPECT_EQ(section(0).image[9], 0x04);
    EXPECT_EQ(section(0).textCursor, 10);
}

// A modification record keeps what pass 2 will read from its line, by the field rule.
TEST(ModificationRecords, FieldsAreReadAsPassTwoReadsTheLine) {
    const struct {
        const char* line;
        ModificationRecord record;
    } cases[] = {
        {"M00000105+01", {0x000001, 0x05, 0x01, true, false}},
        {"M0A1B2C06-FF and more", {0x0A1B2C, 0x06, 0xFF, false, false}},
        {"Mfffffe0a+0b", {0xFFFFFE, 0x0A, 0x0B, true, false}},
        {"M00000105 02", {0x000001, 0x05, 0x02, false, false}}, // anything but "+" subtracts
        {"M0010G005+1x", {0x000010, 0x05, 0x01, true, false}},  // fields end at a non-hex digit
        {"M 0001005+02", {0, 0x05, 0x02, true, false}},         // a field that begins with a blank
        {"M00000105+0", {0x000001, 0x05, 0x00, true, false}},   // 11 characters: one digit
        {"M00000105+", {0, 0, 0, false, true}},                 // too short for pass 2
        {"M", {0, 0, 0, false, true}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readModificationRecord(c.line), c.record) << c.line;
    }
}

TEST_F(PassOne, TextRecordBytesStopAtTheFirstOutsideTheBuffer) {
    EXPECT_EQ(failureOf("HPROG  000000000010\nT0003FE03AABBCC\n"),
              "Text Record Outside Control Section");
    // Bytes are stored one at a time, so the two that fit at 0x3FE and 0x3FF remain after the
    // third, at 0x400, is refused.
    EXPECT_EQ(section(0).image[0x3FE], 0xAA);
    EXPECT_EQ(section(0).image[0x3FF], 0xBB);
}

TEST_F(PassOne, SectionsLongerThan1024BytesHaveBuffersOfTheirLength) {
    load("HBIG   000000000800\nT0007FF0155\n", 0);
    EXPECT_EQ(section(0).bufferSize(), 0x800U);
    EXPECT_EQ(section(0).image[0x7FF], 0x55);
}

TEST_F(PassOne, SectionsMustFitTheMemoryWhenPackedFromTheStartAddress) {
    load("HONE   000000080000\nE\n", 0x40000);
    // ONE fills 0x40000 up to 0xC0000. Adding 0x40001 ends at 0x100001, one byte past the memory
    // of 0x100000 bytes.
    EXPECT_EQ(failureOf("HTWO   000000040001\n"), "Control Section Exceeds Memory TWO   ");
    EXPECT_EQ(state.SectionList.size(), 1U);
}

TEST(PassOneLimits, StartAddressesThatCannotHoldASection) {
    // In turn: below memory, a value where adding the length 1 would overflow 32 bits, and the
    // first address past the end.
    for (const std::int32_t start : {-1, 0x7FFFFFFF, 0x100000}) {
        RunState state;
        state.startAddress = state.nextSectionAddress = start;
        EXPECT_THROW(loadObjectText(state, "HPROG  000000000001\n"), std::runtime_error) << start;
    }
    // A section of length 0 fits right at the end of memory.
    RunState state;
    state.startAddress = state.nextSectionAddress = 0x100000;
    EXPECT_NO_THROW(loadObjectText(state, "HPROG  000000000000\n"));
}

TEST(PassOneLimits, AddressArithmeticWrapsModulo32Bits) {
    RunState state;
    // 2048 end records for one section of 1 MiB push the next-section address to 2^31, which
    // wraps to the lowest 32-bit value; later addresses keep wrapping without overflow.
    std::string text = "HBIG   000000100000\n";
    for (int i = 0; i < 2048; ++i) {
        text += "E\n";
    }
    text += "HZERO  000000000000\nDSYM   000010\nE000001\n";
    // ZERO is accepted although its load address is far outside memory, because the fit is judged
    // by the section lengths packed from the start address, here 0x100000 + 0, and not by the
    // next-section address.
    loadObjectText(state, text);
    const std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(state.SectionList.at(1)->loadAddress, lowest);
    EXPECT_EQ(state.ExternalSymbolTable.findLast("SYM   ")->value, lowest + 0x10);
    EXPECT_EQ(state.executionAddress, lowest + 1);
}

TEST(LoadObjectFile, UnreadableFiles) {
    RunState state;
    // An empty name, a missing file and a directory all give the message that empty text gives.
    for (const char* name : {"", "/nonexistent/prog.obj", "."}) {
        try {
            loadObjectFile(state, name);
            ADD_FAILURE() << name;
        } catch (const std::runtime_error& failure) {
            EXPECT_STREQ(failure.what(), "Could not read from specified file.") << name;
        }
    }
    // The pass is set even when no text could be read.
    EXPECT_EQ(state.currentPass, 1);
}

} // namespace
} // namespace zendrel
