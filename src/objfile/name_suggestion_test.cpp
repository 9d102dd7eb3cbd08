#include "objfile/name_suggestion.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zendrel {
namespace {

std::string suggestionFor(const std::vector<std::string>& defined, std::string_view name) {
    SymbolTable table;
    for (const std::string& entry : defined) {
        table.append({entry, 0});
    }
    const SymbolEntry* close = closestName(table, name);
    return close == nullptr ? "(none)" : std::string(close->name.view());
}

TEST(NameSuggestion, FindsTheClosestDefinedName) {
    struct Case {
        std::vector<std::string> defined;
        std::string name;
        std::string suggested;
    };
    const std::vector<Case> cases = {
        {{"MAIN  ", "SUMTAB"}, "SUMTBL", "SUMTAB"},           // two edits
        {{"MAIN  ", "TABLE "}, "TABLX ", "TABLE "},           // one change
        {{"MAIN  ", "COUNT "}, "CUONT ", "COUNT "},           // two neighbours swapped
        {{"MAIN  ", "table "}, "TABLE ", "table "},           // case alone
        {{"MAIN  ", "BUF 00"}, "BUF   ", "BUF 00"},           // blanks written over
        {{"MAIN  ", " TABLE"}, "TABLE ", " TABLE"},           // blanks moved
        {{"MAIN  ", "TABLE "}, "TBX   ", "(none)"},           // three edits
        {{"AB    ", "XY    "}, "A     ", "(none)"},           // as many edits as characters
        {{"AB    "}, "AC    ", "AB    "},                     // one edit of two characters
        {{"TABLES", "TABLE ", "table "}, "TABLE ", "table "}, // case before edits
        {{"TABLEX", "TABLEY"}, "TABLEZ", "TABLEX"},           // the first of equals
        {{"SUMTAB"}, "SUMTAB", "(none)"},                     // the name itself is not close
        {{}, "SUMTAB", "(none)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(suggestionFor(c.defined, c.name), c.suggested) << c.name;
    }
}

// A closer name later in the table wins over a farther one before it.
TEST(NameSuggestion, ScansTheWholeTable) {
    std::vector<std::string> defined;
    for (int i = 0; i < 5000; ++i) {
        std::string name = std::to_string(100000 + i);
        name[0] = 'N';
        defined.push_back(name);
    }
    defined.emplace_back("TABLX ");
    defined.emplace_back("table ");
    EXPECT_EQ(suggestionFor(defined, "TABLE "), "table ");
}

} // namespace
} // namespace zendrel
