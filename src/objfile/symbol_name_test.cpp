#include "objfile/symbol_name.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "test_helpers.hpp"

namespace zendrel {
namespace {

using testing::Random;

TEST(SymbolName, HoldsUpToSevenCharactersBeforeTheFirstNul) {
    EXPECT_EQ(SymbolName("TABLE ").view(), "TABLE "); // trailing blanks are part of the name
    EXPECT_EQ(SymbolName("ABCDEFGHIJ").view(), "ABCDEFG");
    EXPECT_EQ(SymbolName(std::string("AB\0CD", 5)).view(), "AB");
    EXPECT_EQ(SymbolName("").size(), 0U);
    EXPECT_EQ(SymbolName().view(), "");
    EXPECT_TRUE(SymbolName("alpha ") == "alpha ");
    EXPECT_FALSE(SymbolName("alpha ") == "ALPHA ");
    EXPECT_FALSE(SymbolName("ALPHA") == SymbolName("ALPHA "));
}

// Names of random bytes, NULs and bytes with the high bit included: what a plain copy up to the
// NUL, at most seven characters, gives.
TEST(SymbolName, RandomNamesHoldWhatAPlainCopyWould) {
    static const char alphabet[] = {'A', 'B', ' ', '\0', '\xFF', 'z'};
    const auto plain = [](const std::string& text) {
        return text.substr(0, std::min<std::size_t>(7, text.find('\0')));
    };
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        Random random(seed);
        std::string texts[2];
        for (std::string& text : texts) {
            text.resize(random.below(11));
            for (char& c : text) {
                c = alphabet[random.below(sizeof alphabet)];
            }
        }
        const SymbolName a(texts[0]);
        const SymbolName b(texts[1]);
        ASSERT_EQ(std::string(a.view()), plain(texts[0])) << seed;
        ASSERT_EQ(a.size(), plain(texts[0]).size()) << seed;
        ASSERT_EQ(a == b, plain(texts[0]) == plain(texts[1])) << seed;
        ASSERT_EQ(a.word() == b.word(), plain(texts[0]) == plain(texts[1])) << seed;
    }
}

} // namespace
} // namespace zendrel
