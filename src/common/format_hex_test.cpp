/*
 * Checks formatHex against a table of values and minimum widths, then appendHex on a string that
 * already holds text.
 */
#include "common/format_hex.hpp"

#include <gtest/gtest.h>

namespace zendrel {
namespace {

// Zero with minimum 0 still gives one digit, and -16 shows as its unsigned value, FFFFFFF0.
TEST(FormatHex, UpperCasePaddedToTheMinimumAndNeverCut) {
    const struct {
        std::uint32_t value;
        int minDigits;
        const char* expected;
    } cases[] = {
        {0, 4, "0000"},
        {0, 0, "0"},
        {0x4A, 4, "004A"},
        {0xabcdef, 2, "ABCDEF"},
        {0x12345, 4, "12345"},
        {0x5, 2, "05"},
        {0x5, 10, "0000000005"},
        {0xFFFFFFFF, 4, "FFFFFFFF"},
        {static_cast<std::uint32_t>(-16), 4, "FFFFFFF0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatHex(c.value, c.minDigits), c.expected) << c.value << " " << c.minDigits;
    }
}

TEST(AppendHex, AddsToWhatIsThere) {
    std::string text = "at ";
    appendHex(text, 0x1F, 4);
    // The 0 lands right behind 001F, since appendHex adds no separator.
    appendHex(text, 0, 1);
    EXPECT_EQ(text, "at 001F0");
}

} // namespace
} // namespace zendrel
