#include "common/terminal_text.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace zendrel {
namespace {

TEST(TerminalText, EachByteClassShownAsATerminalMayShowIt) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        // Printable ASCII, backslashes (Windows paths) included, as it is.
        {"main.obj: ~!\"#$%&'()*+,-./09:;<=>?@AZ[]^_`az{|}", ""},
        {R"(C:\dir\a.obj \x1B)", ""},
        // C0, with NUL, LF, CR, ESC and a tab (escaped unless kept), and DEL.
        {std::string("a\0b", 3), R"(a\x00b)"},
        {"\x01\x1F", R"(\x01\x1F)"},
        {"\x1B[2J\x07", R"(\x1B[2J\x07)"},
        {"x\x1B]52;c;AA\x07.obj", R"(x\x1B]52;c;AA\x07.obj)"},
        {"two\nlines\r", R"(two\x0Alines\x0D)"},
        {"\t", R"(\x09)"},
        {"\x7F", R"(\x7F)"},
        // C1 as single bytes (0x9B is CSI) and in UTF-8 (U+0080-U+009F), each byte escaped.
        {"\x80\x9B\x9F", R"(\x80\x9B\x9F)"},
        {"\xC2\x80|\xC2\x9B|\xC2\x9F", R"(\xC2\x80|\xC2\x9B|\xC2\x9F)"},
        // Valid UTF-8 of 2, 3 and 4 bytes, the ends of each range included, as it is.
        {"\xC2\xA0\xC2\xA9\xC3\xA9\xDF\xBF", ""},                 // U+00A0 U+00A9 é U+07FF
        {"\xE0\xA0\x80\xE2\x82\xAC\xED\x9F\xBF\xEE\x80\x80", ""}, // U+0800 € U+D7FF U+E000
        {"\xEF\xBF\xBF\xF0\x90\x80\x80\xF0\x9F\x98\x80", ""},     // U+FFFF U+10000 U+1F600
        {"\xF4\x8F\xBF\xBF", ""},                                 // U+10FFFF
        // Overlong forms.
        {"\xC0\x80\xC1\xBF", R"(\xC0\x80\xC1\xBF)"},
        {"\xE0\x80\x80\xE0\x9F\xBF", R"(\xE0\x80\x80\xE0\x9F\xBF)"},
        {"\xF0\x80\x80\x80\xF0\x8F\xBF\xBF", R"(\xF0\x80\x80\x80\xF0\x8F\xBF\xBF)"},
        // Surrogates, and past U+10FFFF.
        {"\xED\xA0\x80\xED\xBF\xBF", R"(\xED\xA0\x80\xED\xBF\xBF)"},
        {"\xF4\x90\x80\x80", R"(\xF4\x90\x80\x80)"},
        {"\xF5\x80\x80\x80|\xF8|\xFE|\xFF", R"(\xF5\x80\x80\x80|\xF8|\xFE|\xFF)"},
        // Sequences cut short, at the end or by another byte; stray continuation bytes.
        {"\xC3", R"(\xC3)"},
        {"\xE2\x82", R"(\xE2\x82)"},
        {"\xF0\x9F\x98", R"(\xF0\x9F\x98)"},
        {"\xE2\x82X\xC3"
         "A",
         R"(\xE2\x82X\xC3A)"},
        {"\xC3\xC3\xA9", "\\xC3\xC3\xA9"},
        {"\xC3\xA9\xA9", "\xC3\xA9\\xA9"},
        {"\xF0\x9F\x98\x80\x80", "\xF0\x9F\x98\x80\\x80"},
        {"\xE9    ", R"(\xE9    )"}, // a Latin-1 name
    };
    for (const auto& c : cases) {
        const std::string shown = c.shown.empty() ? c.text : c.shown;
        EXPECT_EQ(terminalText(c.text), shown) << c.text;
        // What is shown has nothing left to escape.
        EXPECT_EQ(terminalText(shown), shown) << c.text;
    }
    EXPECT_EQ(terminalText("a\tb\x1B", Tabs::Kept), "a\tb\\x1B");
}

TEST(TerminalText, CharactersTheirBytesAndColumns) {
    const std::string text = "a\t\x1B\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xC2\x9B\xE2\x82";
    const struct {
        std::size_t at;
        ShownCharacter character;
    } cases[] = {
        {0, {1, 1, false}}, {1, {1, 1, false}}, {2, {1, 4, true}},
        {3, {2, 1, false}}, {5, {3, 1, false}}, {8, {4, 1, false}},
        {12, {2, 8, true}}, {14, {1, 4, true}}, {15, {1, 4, true}},
    };
    for (const auto& c : cases) {
        const ShownCharacter got = shownCharacterAt(text, c.at, Tabs::Kept);
        EXPECT_EQ(got.length, c.character.length) << c.at;
        EXPECT_EQ(got.columns, c.character.columns) << c.at;
        EXPECT_EQ(got.escaped, c.character.escaped) << c.at;
    }
    EXPECT_EQ(shownCharacterAt(text, 1, Tabs::Escaped).columns, 4U);
}

// characterStart must find, from any byte, the start of the character that reading the text
// from its start puts that byte in: checked on random texts of the bytes that matter.
TEST(TerminalText, CharacterStartAgreesWithReadingFromTheStart) {
    const unsigned char pool[] = {'a',  '\t', 0x1B, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                                  0xC2, 0xC3, 0xDF, 0xE0, 0xE2, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof pool - 1);
    for (int round = 0; round < 3000; ++round) {
        std::string text(1 + round % 12, ' ');
        for (char& c : text) {
            c = static_cast<char>(pool[pick(random)]);
        }
        std::vector<std::size_t> startOf(text.size());
        std::string whole;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t length = shownCharacterAt(text, at, Tabs::Kept).length;
            for (std::size_t k = 0; k < length; ++k) {
                startOf[at + k] = at;
            }
            at += length;
        }
        const std::string shown = terminalText(text);
        for (std::size_t at = 0; at < text.size(); ++at) {
            ASSERT_EQ(characterStart(text, at), startOf[at]) << testing::PrintToString(text) << at;
            // From a character's start on, the rest reads as it does in the whole.
            const std::string rest = terminalText(std::string_view(text).substr(startOf[at]));
            ASSERT_EQ(shown.substr(shown.size() - rest.size()), rest);
        }
        EXPECT_EQ(characterStart(text, text.size()), text.size());
    }
}

// The report on a terminal: each control character one '?', everything else as it is.
TEST(TerminalControls, EachControlCharacterShownAsOneQuestionMark) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        // The layout's tab, CR and LF kept; the rest of C0, with NUL, ESC and BEL, and DEL not.
        {"MAIN\t0000\r\n", "MAIN\t0000\r\n"},
        {std::string("a\0b\x01\x1F\x7F", 6), "a?b???"},
        {"x\x1B]52;c;AA\x07y", "x?]52;c;AA?y"},
        // C1 as single bytes (9B is CSI), and in UTF-8 as one character each.
        {"\x80|\x9B|\x9F", "?|?|?"},
        {"\xC2\x80|\xC2\x9B"
         "2J|\xC2\x9F",
         "?|?2J|?"},
        // Valid UTF-8 as it is, though its bytes after the lead may be 80-9F: U+00A0 (just past
        // C1), U+0800, the euro sign, U+D7FF, U+1F600, U+10FFFF.
        {"\xC2\xA0\xE0\xA0\x80\xE2\x82\xAC\xED\x9F\xBF\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
         "\xC2\xA0\xE0\xA0\x80\xE2\x82\xAC\xED\x9F\xBF\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
        // No UTF-8: each byte alone, shown when it is from A0 up (a Latin-1 letter, a lead byte,
        // FF), a '?' when it is 80-9F: stray, after an overlong lead, in a surrogate, past
        // U+10FFFF, or in a character cut short by another byte or by the end.
        {"\xE9t\xE9|\xA9|\xFF|\xC0\x80|\xC1\xBF", "\xE9t\xE9|\xA9|\xFF|\xC0?|\xC1\xBF"},
        {"\xED\xA0\x80|\xF4\x90\x80\x80|\xF5\x9B", "\xED\xA0?|\xF4???|\xF5?"},
        {"\xE2\x82X\xF0\x9F\x98.\xC2", "\xE2?X\xF0??.\xC2"},
        {"\xF0\x9F\x98\x80\x80\xE2\x82", "\xF0\x9F\x98\x80?\xE2?"},
        {"\xC2\xC2\x9B\xC2", "\xC2?\xC2"},
    };
    for (const auto& c : cases) {
        // Whole, and cut into two blocks at every place: a character cut in two by the blocks
        // reads as it does whole.
        for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
            TerminalControls controls;
            std::string shown = controls.shown(std::string_view(c.text).substr(0, cut));
            shown += controls.shown(std::string_view(c.text).substr(cut));
            shown += controls.finish();
            EXPECT_EQ(shown, c.shown) << testing::PrintToString(c.text) << " cut at " << cut;
        }
    }
    // Nothing is held once finished: the next file begins afresh.
    TerminalControls controls;
    EXPECT_EQ(controls.shown("\xE2\x82"), "");
    EXPECT_EQ(controls.finish(), "\xE2?");
    EXPECT_EQ(controls.shown("\xAC"), "\xAC");
}

// On random texts in random blocks, against what the escaping of names finds in them: every
// character it escapes (a control character or a byte of no UTF-8) is one '?', except a tab, CR
// or LF and a single byte from A0 up, which go as they are; the rest goes as it is.
TEST(TerminalControls, AgreesWithTheEscapingOfNamesInAnyBlocks) {
    const unsigned char pool[] = {'a',  '\t', '\n', '\r', 0x00, 0x1B, 0x7F, 0x80, 0x8F,
                                  0x9B, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xC3, 0xDF, 0xE0,
                                  0xE2, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    std::mt19937 random(11);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof pool - 1);
    for (int round = 0; round < 3000; ++round) {
        std::string text(1 + round % 16, ' ');
        for (char& c : text) {
            c = static_cast<char>(pool[pick(random)]);
        }
        std::string expected;
        for (std::size_t at = 0; at < text.size();) {
            const ShownCharacter character = shownCharacterAt(text, at, Tabs::Kept);
            const auto byte = static_cast<unsigned char>(text[at]);
            const bool kept = !character.escaped || byte == '\n' || byte == '\r' ||
                              (character.length == 1 && byte >= 0xA0);
            expected += kept ? text.substr(at, character.length) : "?";
            at += character.length;
        }
        TerminalControls controls;
        std::string shown;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t block = std::uniform_int_distribution<std::size_t>(0, 5)(random);
            shown += controls.shown(std::string_view(text).substr(at, block));
            at += block;
        }
        shown += controls.finish();
        ASSERT_EQ(shown, expected) << testing::PrintToString(text);
    }
}

} // namespace
} // namespace zendrel
