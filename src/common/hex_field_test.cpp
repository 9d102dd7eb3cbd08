#include "common/hex_field.hpp"

#include <gtest/gtest.h>

namespace zendrel {
namespace {

TEST(HexDigitValue, DigitsOfBothCasesAndNothingElse) {
    for (int c = 0; c < 256; ++c) {
        const char ch = static_cast<char>(c);
        const int expected = c >= '0' && c <= '9'   ? c - '0'
                             : c >= 'A' && c <= 'F' ? c - 'A' + 10
                             : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                    : -1;
        EXPECT_EQ(hexDigitValue(ch), expected) << c;
    }
}

TEST(ReadHexField, TakesLeadingDigitsWithinTheField) {
    const struct {
        const char* line;
        std::size_t column;
        std::size_t width;
        std::uint32_t expected;
    } cases[] = {
        {"T00001e", 2, 6, 0x1E},
        {"T00001E", 2, 6, 0x1E},
        {"T0010G0", 2, 6, 0x10}, // the first other character ends it
        {"T 00010", 2, 6, 0},    // nothing is skipped
        {"X12 AB", 2, 6, 0x12},
        {"T0000301D", 8, 2, 0x1D},
        {"T000030123", 8, 2, 0x12}, // the width ends it
        {"T12", 2, 6, 0x12},        // the end of the line ends it
        {"T", 2, 6, 0},             // a field past the end of the line
        {"T12", 4, 6, 0},
        {"T12", 0, 6, 0}, // there is no column 0
        {"Hffffff", 2, 6, 0xFFFFFF},
        {"M00002105+02", 11, 2, 2},
        {"M00002110+02", 8, 2, 0x10},
        {"X123456789A", 2, 10, 0x12345678}, // never more than eight digits
        {"XFFFFFFFF", 2, 8, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readHexField(c.line, c.column, c.width), c.expected)
            << c.line << " column " << c.column << " width " << c.width;
    }
}

} // namespace
} // namespace zendrel
