/*
 * Runs checkName over a table of names, each with the column and message expected.
 */
#include "objfile/name_check.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zendrel {
namespace {

TEST(NameCheck, FindsTheFirstBlankTabOrControlCharacterInsideAName) {
    const struct {
        // A std::string, so that a name can hold a zero byte and go on after it.
        std::string name;
        std::uint32_t column; // 0: no warning
        const char* says;
    } cases[] = {
        {"TABLE ", 0, ""},
        {"A     ", 0, ""},
        {"      ", 0, ""},
        {"BUF 00", 5, "a blank inside the name 'BUF 00': it is part of the name"},
        {" TABLE", 2, "a blank inside the name"},
        {"A\tB   ", 3, "a tab inside the name"},
        {"AB   \t", 4, "a blank inside the name"}, // a tab is more of the name
        {std::string("A\0B   ", 6), 3, "a control character inside the name"},
        {"\x7F"
         "ABCDE",
         2, "a control character inside the name"},
        {"A B\tC ", 3, "a blank inside the name"}, // the first slip only
        {"\xC3\xA9T   ", 0, ""},                   // printable UTF-8
    };
    for (const auto& c : cases) {
        // The field begins in column 2, so a slip at index 3, as in "BUF 00", is reported in
        // column 5, and 0 is free to mean no warning.
        const std::optional<RecordWarning> warning = checkName(c.name, 2);
        EXPECT_EQ(warning ? warning->column : 0, c.column) << c.name;
        if (warning) {
            EXPECT_NE(warning->message.find(c.says), std::string::npos) << warning->message;
        }
    }
}

} // namespace
} // namespace zendrel
