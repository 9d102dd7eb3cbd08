#include "driver/response_files.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/memory_disk.hpp"

namespace zendrel {
namespace {

using Arguments = std::vector<std::string>;

TEST(SplitResponseText, QuotesAndBackslashesAsTheGnuToolchainReadsThem) {
    const struct {
        const char* text;
        Arguments arguments;
    } cases[] = {
        {"", {}},
        {" \t\r\n\n ", {}},
        {"a.obj  -a\t4000\r\nb.obj", {"a.obj", "-a", "4000", "b.obj"}},
        {"'my file.obj' \"other file\"", {"my file.obj", "other file"}},
        {"a'b c'd", {"ab cd"}}, // a quote joins the argument around it
        {"'' \"\"", {"", ""}},  // an empty pair is an empty argument
        {R"('say "hi"' "it's")", {R"(say "hi")", "it's"}},
        {R"(a\ b c\\d \'e)", {"a b", R"(c\d)", "'e"}},
        {R"('a\'b' "c\"d")", {"a'b", R"(c"d)"}}, // a backslash escapes inside quotes too
        {"'unclosed quote", {"unclosed quote"}},
        {"end\\", {"end"}},
        {"x\\\ny", {"x\ny"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(splitResponseText(c.text), c.arguments) << c.text;
    }
    EXPECT_EQ(splitResponseText("a 'b c' d e", 2), (Arguments{"a", "b c"}));
}

TEST(ExpandResponseFiles, NestedFilesInPlaceAndTheirFailures) {
    MemoryDisk disk;
    disk.files["a.rsp"] = "-a 0 @sub/b.rsp last.obj";
    disk.files["sub/b.rsp"] = "'b 1.obj' @c.rsp";
    disk.files["c.rsp"] = "c.obj";
    disk.files["loop.rsp"] = "x.obj @loop2.rsp";
    disk.files["loop2.rsp"] = "@./loop.rsp";
    disk.files["self.rsp"] = "@self.rsp";

    ExpandedArguments expanded = expandResponseFiles({"first.obj", "@a.rsp", "@", "-q"}, disk);
    EXPECT_FALSE(expanded.failure);
    EXPECT_EQ(expanded.arguments,
              (Arguments{"first.obj", "-a", "0", "b 1.obj", "c.obj", "last.obj", "@", "-q"}));
    // The same file twice, one after the other, is no loop.
    EXPECT_EQ(expandResponseFiles({"@c.rsp", "@c.rsp"}, disk).arguments,
              (Arguments{"c.obj", "c.obj"}));

    expanded = expandResponseFiles({"@loop.rsp"}, disk);
    ASSERT_TRUE(expanded.failure);
    EXPECT_EQ(expanded.failure->message,
              "the response file './loop.rsp' names itself: 'loop.rsp' -> 'loop2.rsp' -> "
              "'./loop.rsp'");
    expanded = expandResponseFiles({"@self.rsp"}, disk);
    ASSERT_TRUE(expanded.failure);
    EXPECT_EQ(expanded.failure->message,
              "the response file 'self.rsp' names itself: 'self.rsp' -> 'self.rsp'");

    expanded = expandResponseFiles({"a.obj", "@missing.rsp"}, disk);
    ASSERT_TRUE(expanded.failure);
    EXPECT_EQ(expanded.failure->message.rfind("could not read the response file 'missing.rsp'", 0),
              0U)
        << expanded.failure->message;
    EXPECT_EQ(expanded.arguments, Arguments{"a.obj"});
}

// Files that each name the next one many times would grow without end: a bound refuses them.
TEST(ExpandResponseFiles, ABoundOnFilesAndArguments) {
    MemoryDisk disk;
    std::string fanOut;
    for (int i = 0; i < 40; ++i) {
        fanOut += "@b.rsp ";
    }
    disk.files["a.rsp"] = fanOut; // 40 of b, each 40 of c: no loop, but 1641 files to read
    for (char& c : fanOut) {
        c = c == 'b' ? 'c' : c;
    }
    disk.files["b.rsp"] = fanOut;
    disk.files["c.rsp"] = "x";
    EXPECT_EQ(expandResponseFiles({"@b.rsp"}, disk).arguments.size(), 40U);
    // A file of more arguments than may come is refused (and not split whole first).
    std::string many;
    for (std::size_t i = 0; i <= responseArgumentLimit; ++i) {
        many += "x ";
    }
    disk.files["many.rsp"] = many;
    ExpandedArguments tooMany = expandResponseFiles({"@many.rsp"}, disk);
    ASSERT_TRUE(tooMany.failure);
    EXPECT_EQ(tooMany.failure->message, "the response files give more than 1000000 arguments");
    EXPECT_EQ(tooMany.arguments.size(), responseArgumentLimit);
    disk.files["many.rsp"].resize(many.size() - 2);
    EXPECT_FALSE(expandResponseFiles({"@many.rsp"}, disk).failure);
    ExpandedArguments expanded = expandResponseFiles({"@a.rsp"}, disk);
    ASSERT_TRUE(expanded.failure);
    EXPECT_NE(expanded.failure->message.find("more than 1000 response files"), std::string::npos);
}

} // namespace
} // namespace zendrel
