// Failures in the middle of a record and in pass 2: the message, the pass, and what stays. In the
// sanitizer build every test runs in its own process under LeakSanitizer, so each of these paths
// is also checked for leaks.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "link/memory_image.hpp"
#include "link/pass_two.hpp"
#include "objfile/object_reader.hpp"
#include "objfile/run_state.hpp"

namespace zendrel {
namespace {

// The message of the failure that `action` raises, or "(none)".
template <typename Action> std::string failureOf(Action action) {
    try {
        action();
    } catch (const std::exception& failure) {
        return failure.what();
    }
    return "(none)";
}

TEST(FailurePaths, DuplicateInTheMiddleOfADefineRecordKeepsTheEntriesBeforeIt) {
    RunState state;
    EXPECT_EQ(failureOf([&] {
                  loadObjectText(state, "HPROG  000000000010\n"
                                        "DSYMA  000001SYMB  000002SYMA  000003SYMC  000004\n");
              }),
              "Duplicate External Symbol SYMA  ");
    EXPECT_EQ(state.currentPass, 1);
    ASSERT_EQ(state.ExternalSymbolTable.size(), 3U);
    EXPECT_EQ(state.ExternalSymbolTable.entries()[2].name, "SYMB  ");
    EXPECT_EQ(state.ExternalSymbolTable.entries()[2].value, 2);
}

TEST(FailurePaths, DefineEntryCutShortAfterAWholeOne) {
    RunState state;
    EXPECT_EQ(
        failureOf([&] { loadObjectText(state, "HPROG  000000000010\nDSYMA  000001SYMB  \n"); }),
        "Truncated Record");
    ASSERT_EQ(state.ExternalSymbolTable.size(), 2U);
    EXPECT_EQ(state.ExternalSymbolTable.entries()[1].name, "SYMA  ");
}

TEST(FailurePaths, ReferEntryCutShortAfterItsNumber) {
    RunState state;
    EXPECT_EQ(failureOf([&] { loadObjectText(state, "HPROG  000000000010\nR02TABLE 03\n"); }),
              "Truncated Record");
    ASSERT_EQ(state.SectionList.size(), 1U);
    // The whole entry before stays; the section's own name is not appended to a failed record.
    ASSERT_EQ(state.SectionList[0]->references.size(), 1U);
    EXPECT_EQ(state.SectionList[0]->references[0].name, "TABLE ");
}

TEST(FailurePaths, TextRecordLeavingTheSectionKeepsTheBytesBefore) {
    RunState state;
    EXPECT_EQ(
        failureOf([&] { loadObjectText(state, "HPROG  000000000010\nT0003FE03AABBCC\nE\n"); }),
        "Text Record Outside Control Section");
    const ControlSection& section = *state.SectionList.at(0);
    EXPECT_EQ(section.image[0x3FE], 0xAA);
    EXPECT_EQ(section.image[0x3FF], 0xBB);
    EXPECT_EQ(section.byteState[0x3FF], ByteState::Loaded);
}

TEST(FailurePaths, LaterFileFailsAfterEarlierSectionsWereBuilt) {
    RunState state;
    loadObjectText(state, "HFIRST 000000000800\nT0000000201FF\nE\n");
    EXPECT_EQ(failureOf([&] { loadObjectText(state, "HSECOND000000000010\nxyz\n"); }),
              "Unknown Record Type");
    EXPECT_EQ(state.SectionList.size(), 2U);
}

TEST(FailurePaths, PassTwoFailsInALaterSectionAfterEarlierOnesWerePatched) {
    RunState state;
    state.startAddress = 0x1000;
    state.nextSectionAddress = 0x1000;
    loadObjectText(state, "HFIRST 000000000003\nR\nT00000003000010\nM00000006+01\nE\n"
                          "HSECOND000000000003\nR02NOSUCH\nM00000006+02\nE\n");
    EXPECT_EQ(failureOf([&] { (void)buildReport(state); }), "Unresolved External Symbol NOSUCH");
    EXPECT_EQ(state.currentPass, 2);
    EXPECT_EQ(state.SectionList[0]->image[1], 0x10);
    EXPECT_EQ(state.SectionList[0]->image[2], 0x10);
}

TEST(FailurePaths, ImageCopyRefusesASectionThatPassOneDidNotCheck) {
    // A list that pass 1 would have refused: the copy into the image must fail, not overrun it,
    // and the image it had allocated must be released.
    RunState state;
    loadObjectText(state, "HPROG  000000000800\nT0007FF0177\nE\n");
    state.startAddress = static_cast<std::int32_t>(memorySize - 0x400);
    EXPECT_EQ(failureOf([&] { (void)buildReport(state); }),
              "Control Section Exceeds Memory PROG  ");
    EXPECT_EQ(state.currentPass, 2);
}

TEST(FailurePaths, ImageCopyRefusesANegativeStart) {
    RunState state;
    loadObjectText(state, "HPROG  000000000001\nE\n");
    state.startAddress = -1;
    EXPECT_EQ(failureOf([&] { (void)buildReport(state); }),
              "Control Section Exceeds Memory PROG  ");
}

TEST(FailurePaths, SuccessfulRunReleasesEverything) {
    RunState state;
    state.startAddress = 0x4000;
    state.nextSectionAddress = 0x4000;
    loadObjectText(state, "HMAIN  000000000006\nDTABLE 000003\nR02TABLE \nT00000003000000\n"
                          "M00000006+02\nE000000\n");
    const std::string report = buildReport(state);
    EXPECT_NE(report.find("4000         004003..  ...."), std::string::npos) << report;
    state.release();
    EXPECT_TRUE(state.SectionList.empty());
    EXPECT_EQ(state.ExternalSymbolTable.size(), 0U);
}

} // namespace
} // namespace zendrel
