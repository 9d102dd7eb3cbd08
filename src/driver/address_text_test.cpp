#include "driver/address_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zendrel {
namespace {

TEST(AddressText, WarnsOfAValueThatIsNotWhollyAHexNumber) {
    const struct {
        const char* text;
        // Looked for anywhere in the message, so a row may give just the part that matters, such
        // as "column 6".
        const char* says; // nullptr: no warning
    } cases[] = {
        {"1000", nullptr},
        {"0x1000", nullptr},
        {"+1000", nullptr},
        {"-10", nullptr},
        {" 4000h ", nullptr},
        {"ffff0", nullptr},
        {"zz", "the start address 'zz' given by -a holds no hex digit, and is not used"},
        {"", "the start address '' given by -a holds no hex digit, and is not used"},
        {"h", "holds no hex digit"},
        {"10OO", "the start address '10OO' given by -a is read up to its column 3, which is no "
                 "hex digit: the address is 0010"},
        {"0x", "is read up to its column 2, which is no hex digit: the address is 0000"},
        {"1000hh", "column 6"},
        {"10 00", "column 3"},
        {"a.obj", "column 2, which is no hex digit: the address is 000A"},
    };
    for (const auto& c : cases) {
        const std::optional<Diagnostic> warning = checkAddressText(c.text);
        if (c.says == nullptr) {
            EXPECT_FALSE(warning.has_value()) << c.text;
            continue;
        }
        // An assertion that ends the test, since the lines below dereference the warning.
        ASSERT_TRUE(warning.has_value()) << c.text;
        EXPECT_EQ(warning->severity, Severity::Warning);
        EXPECT_TRUE(warning->file.empty());
        EXPECT_NE(warning->message.find(c.says), std::string::npos) << warning->message;
    }
}

// A line typed at the prompt is checked the same way, and says where it came from.
TEST(AddressText, TheLineTypedAtThePromptSaysSo) {
    EXPECT_FALSE(checkAddressText(" 1f00h \r", AddressSource::Prompt));
    EXPECT_EQ(checkAddressText("hello", AddressSource::Prompt)->message,
              "the start address 'hello' typed at the prompt holds no hex digit: the address is 0");
    EXPECT_EQ(checkAddressText("10OO", AddressSource::Prompt)->message,
              "the start address '10OO' typed at the prompt is read up to its column 3, which is "
              "no hex digit: the address is 0010");
}

// A long value is quoted in the window of a record line, not whole.
TEST(AddressText, QuotesALongValueInTheWindowOfALine) {
    const std::string value = "1000" + std::string(std::size_t{1} << 20U, 'z');
    const std::optional<Diagnostic> warning = checkAddressText(value);
    ASSERT_TRUE(warning.has_value());
    EXPECT_EQ(warning->message, "the start address '1000" + std::string(116, 'z') +
                                    "...' given by -a is read up to its column 5, which is no "
                                    "hex digit: the address is 1000");
}

} // namespace
} // namespace zendrel
