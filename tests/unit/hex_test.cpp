/*
 * Checks the hexadecimal conversions between text and numbers: digits taken from a fixed field of
 * a record, a signed number taken from a string or a stream, and a number written out with
 * padding. Most cases are pairs of an input and its expected result. The tests share no state, so
 * each can run alone and in any order.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "driver/hex_number.hpp"
#include "objfile/hex_field.hpp"
#include "report/report_text.hpp"

namespace zendrel {
namespace {

// Columns count from 1, with the record letter in column 1: in "T0000301D", column 8 and width 2
// select "1D", which gives 0x1D.
struct FieldCase {
    const char* line;
    std::size_t column;
    std::size_t width;
    std::uint32_t expected;
};

TEST(ReadHexField, TakesLeadingDigitsWithinTheField) {
    const FieldCase cases[] = {
        {"T00001e", 2, 6, 0x1E},
        {"T00001E", 2, 6, 0x1E},
        {"T0010G0", 2, 6, 0x10},
        {"T 00010", 2, 6, 0},
        {"X  12AB", 2, 6, 0},
        {"X12 AB", 2, 6, 0x12},
        {"T0000301D", 8, 2, 0x1D},
        {"T000030123", 8, 2, 0x12}, // width ends it
        {"T0000", 2, 6, 0},
        {"T12", 2, 6, 0x12}, // end of line ends it
        {"T", 2, 6, 0},
        {"Hffffff", 2, 6, 0xFFFFFF},
        {"M00002105+02", 11, 2, 2},
        {"M00002110+02", 8, 2, 0x10},
    };
    for (const FieldCase& c : cases) {
        EXPECT_EQ(readHexField(c.line, c.column, c.width), c.expected)
            << c.line << " column " << c.column;
    }
}

TEST(ParseHexNumber, AcceptsSignPrefixAndTrailingText) {
    EXPECT_EQ(parseHexNumber("4000"), 0x4000);
    EXPECT_EQ(parseHexNumber("0x4000"), 0x4000);
    EXPECT_EQ(parseHexNumber("0X4000"), 0x4000);
    EXPECT_EQ(parseHexNumber("  \n\t4000h"), 0x4000);
    EXPECT_EQ(parseHexNumber("+a"), 0xA);
    EXPECT_EQ(parseHexNumber("-10"), -16);
    EXPECT_EQ(parseHexNumber("-0x10"), -16);
    EXPECT_EQ(parseHexNumber("0x"), 0);
    EXPECT_EQ(parseHexNumber("ffffffff"), -1);
    // Too many digits give 0xFFFFFFFF, which reads as -1. The minus sign of the next case changes
    // nothing, since negating that value would give 1.
    EXPECT_EQ(parseHexNumber("123456789"), -1); // more than 32 bits
    EXPECT_EQ(parseHexNumber("-123456789"), -1);
    EXPECT_EQ(parseHexNumber("0000000000004000"), 0x4000);
}

TEST(ParseHexNumber, NoDigitGivesNothing) {
    for (const char* text : {"", "prog", "-", "+", "x10", "- 10", "-x1"}) {
        EXPECT_FALSE(parseHexNumber(text).has_value()) << text;
    }
}

TEST(ReadHexNumber, SkipsBlankLinesAndLeavesTheRestUnread) {
    std::istringstream in("\n\n   \n  1f00 rest");
    EXPECT_EQ(readHexNumber(in), 0x1F00);
    // The blank that ended the number is still in the stream, so a later read starts right behind
    // the last digit.
    EXPECT_EQ(in.get(), ' ');
    std::istringstream empty("");
    EXPECT_FALSE(readHexNumber(empty).has_value());
    std::istringstream words("hello\n");
    EXPECT_FALSE(readHexNumber(words).has_value());
}

TEST(FormatHex, PadsToTheMinimumAndNeverCuts) {
    EXPECT_EQ(formatHex(0, 4), "0000");
    EXPECT_EQ(formatHex(0x4A, 4), "004A");
    EXPECT_EQ(formatHex(0x12345, 4), "12345");
    EXPECT_EQ(formatHex(0x5, 2), "05");
    EXPECT_EQ(formatHex(0xFF, 2), "FF");
    EXPECT_EQ(formatHex(static_cast<std::uint32_t>(-16), 4), "FFFFFFF0");
}

} // namespace
} // namespace zendrel
