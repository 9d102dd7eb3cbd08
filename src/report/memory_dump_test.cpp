/*
 * Compares whole dumps, and in one case part of a dump, with text written out by hand. dumpOf runs
 * the path from object text through a RunState and buildMemoryImage to appendMemoryDump; the spill
 * case takes the same steps itself in order to pass a callback. The start addresses are chosen to
 * reach the edges of the row arithmetic: the middle of a row, a row boundary, just above 0 and the
 * largest 32-bit value.
 */
#include "report/memory_dump.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objfile/object_reader.hpp"

namespace zendrel {
namespace {

constexpr const char* heading =
    "\r\n\r\nAddress      Contents\r\n-------------------------------\r\n";
// The two blanks before the first group are not in here; they are part of the nine blanks after
// each address in the expected rows.
constexpr const char* outsideCells = "xxxxxxxx  xxxxxxxx  xxxxxxxx  xxxxxxxx\r\n";

// The dump of the image that pass 1 and the image copy make of `text`, loaded at `start`.
std::string dumpOf(const std::string& text, std::int32_t start) {
    RunState state;
    // Both addresses are set, and the image is built with the same start, so that sections and
    // rows are counted from one place.
    state.startAddress = state.nextSectionAddress = start;
    if (!text.empty()) {
        loadObjectText(state, text);
    }
    const auto image = buildMemoryImage(state.SectionList, start);
    std::string dump;
    appendMemoryDump(dump, *image, start);
    return dump;
}

TEST(MemoryDump, RowsCoverTheLoadedRangeWithMargins) {
    // PROG covers 4005 to 4007: 00 and FF are stored and the third byte is only reserved. The
    // stored 00 must show as 00, not as dots.
    EXPECT_EQ(dumpOf("HPROG  000000000003\nT0000000200FF\n", 0x4005),
              std::string(heading) + "3FF0         " + outsideCells +
                  "4000         xxxxxxxx  xx00FF..  xxxxxxxx  xxxxxxxx\r\n" + "4010         " +
                  outsideCells);
    // Memory that ends on a row boundary still gets two rows after it; bytes a section holds
    // past its length are not shown.
    EXPECT_EQ(dumpOf("HONE   000000000008\nT00000003A1A2A3\nE\nHTWO   000000000008\n"
                     "T00000705B1B2B3B4B5\n",
                     0x4000),
              std::string(heading) + "3FF0         " + outsideCells +
                  "4000         A1A2A3..  ........  ........  ......B1\r\n" + "4010         " +
                  outsideCells + "4020         " + outsideCells);
}

TEST(MemoryDump, WithoutSectionsThreeRowsAroundTheStartAddress) {
    // Without sections the image ends where it starts, so the count is 48 / 16 = 3.
    EXPECT_EQ(dumpOf("", 0x123), std::string(heading) + "0110         " + outsideCells +
                                     "0120         " + outsideCells + "0130         " +
                                     outsideCells);
}

TEST(MemoryDump, AddressesOutsideMemoryShowAsOutside) {
    // Rows below address 0 show the address as 32 bits; rows past 7FFFFFFF do not overflow.
    EXPECT_EQ(dumpOf("", 5), std::string(heading) + "FFFFFFF0         " + outsideCells +
                                 "0000         " + outsideCells + "0010         " + outsideCells);
    EXPECT_EQ(dumpOf("", 0x7FFFFFFF), std::string(heading) + "7FFFFFE0         " + outsideCells +
                                          "7FFFFFF0         " + outsideCells + "80000000         " +
                                          outsideCells);
    // The section ends at 100000, so the address grows from five to six digits between these two
    // rows and the cells move one column.
    const std::string top = dumpOf("HTOP   000000000010\nT00000F01EE\n", 0xFFFF0);
    EXPECT_NE(top.find("FFFF0         ........  ........  ........  ......EE\r\n"
                       "100000         xxxxxxxx"),
              std::string::npos)
        << top;
}

// One call after every row; the text handed over is the whole dump.
TEST(MemoryDump, SpillsAfterEveryRow) {
    RunState state;
    state.startAddress = state.nextSectionAddress = 0x20;
    loadObjectText(state, "HPROG  000000000014\nT0000000142\n");
    const auto image = buildMemoryImage(state.SectionList, 0x20);
    std::vector<std::string> pieces;
    std::string dump;
    appendMemoryDump(dump, *image, 0x20, [&](std::string& text) {
        pieces.push_back(text);
        text.clear();
    });
    // Unlike the load map, the dump has no closing line, so nothing is left after the last row's
    // call.
    EXPECT_EQ(dump, "");
    ASSERT_EQ(pieces.size(), 4U);
    EXPECT_EQ(pieces[0], std::string(heading) + "0010         " + outsideCells);
    EXPECT_EQ(pieces[1], "0020         42......  ........  ........  ........\r\n");
    // The section ends at 34, so just the first group of this row is reserved.
    EXPECT_EQ(pieces[2], "0030         ........  xxxxxxxx  xxxxxxxx  xxxxxxxx\r\n");
    EXPECT_EQ(pieces[3], std::string("0040         ") + outsideCells);
}

TEST(ClosingLines, AddressesInAtLeastFourDigits) {
    std::string text = "dump";
    appendClosingLines(text, 0x40, 0x123456);
    EXPECT_EQ(text, "dump\r\n\r\nProgram loaded at address: 0040\r\n"
                    "First executable instruction at: 123456\r\n\r\n");
    text.clear();
    // A negative address is printed as its 32-bit pattern, so -1 gives eight digits; four is a
    // minimum, not a fixed width.
    appendClosingLines(text, 0, -1);
    EXPECT_EQ(text, "\r\n\r\nProgram loaded at address: 0000\r\n"
                    "First executable instruction at: FFFFFFFF\r\n\r\n");
}

} // namespace
} // namespace zendrel
