#include "common/hex_number.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

namespace zendrel {
namespace {

// Both forms of the conversion share one rule: each case is read from a string and from a
// stream, and the stream must be left at `rest`.
TEST(HexNumber, StringAndStreamReadTheSameNumber) {
    const struct {
        const char* text;
        std::optional<std::int32_t> value;
        const char* rest;
    } cases[] = {
        {"4000", 0x4000, ""},
        {"0x4000", 0x4000, ""},
        {"0X4000", 0x4000, ""},
        {" \n\t\v\f\r4000h", 0x4000, "h"},
        {"+a", 0xA, ""},
        {"-10", -16, ""},
        {"-0x10 ", -16, " "},
        {"0x", 0, ""}, // "0x" alone is the number 0
        {"0xg", 0, "g"},
        {"1f00 rest", 0x1F00, " rest"},
        {"ffffffff", -1, ""},
        {"80000000", INT32_MIN, ""},
        {"-ffffffff", 1, ""},   // negated modulo 2^32
        {"123456789", -1, ""},  // more than 32 bits: FFFFFFFF
        {"-123456789", -1, ""}, // ... not negated
        {"0000000000004000", 0x4000, ""},
        {"", std::nullopt, ""},
        {"prog", std::nullopt, "prog"},
        {"-", std::nullopt, ""},
        {"+", std::nullopt, ""},
        {"x10", std::nullopt, "x10"},
        {"- 10", std::nullopt, " 10"},
        {"-x1", std::nullopt, "x1"},
        {"\n\n   \n", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseHexNumber(c.text), c.value) << '"' << c.text << '"';
        std::istringstream in(c.text);
        EXPECT_EQ(readHexNumber(in), c.value) << '"' << c.text << '"';
        in.clear();
        const std::string rest{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(rest, c.rest) << '"' << c.text << '"';
    }
}

} // namespace
} // namespace zendrel
