#include "driver/result_json.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "virtual_disk.hpp"

namespace zendrel {
namespace {

TEST(ResultJson, StringsCarryEveryByteAsOneCharacter) {
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"plain text", R"("plain text")"},
        {R"("quoted" \ back)", R"("\"quoted\" \\ back")"},
        {"CR LF\r\n tab\t", R"("CR LF\u000D\u000A tab\u0009")"},
        {std::string("NUL\0end", 7), R"("NUL\u0000end")"},
        {"\x7F\x80\xC3\xA9\xFF", R"("\u007F\u0080\u00C3\u00A9\u00FF")"},
    };
    for (const auto& c : cases) {
        std::string json;
        appendJsonString(json, c.text);
        EXPECT_EQ(json, c.json);
    }
}

// What a JSON string stands for, read by the grammar's rules alone: between the quotes every
// character is either unescaped (not a control character below 0x20, not a quote or backslash) or
// one of the escapes \" \\ \/ \b \f \n \r \t \uXXXX. Empty on anything else.
std::optional<std::vector<std::uint32_t>> readJsonString(std::string_view json) {
    if (json.size() < 2 || json.front() != '"' || json.back() != '"') {
        return std::nullopt;
    }
    const std::string_view inside = json.substr(1, json.size() - 2);
    std::vector<std::uint32_t> characters;
    for (std::size_t i = 0; i < inside.size(); ++i) {
        const auto byte = static_cast<unsigned char>(inside[i]);
        if (byte < 0x20 || byte == '"') {
            return std::nullopt;
        }
        if (byte != '\\') {
            characters.push_back(byte);
            continue;
        }
        if (++i == inside.size()) {
            return std::nullopt;
        }
        const std::string_view simple = "\"\\/bfnrt";
        const std::string_view meant = "\"\\/\b\f\n\r\t";
        if (const std::size_t at = simple.find(inside[i]); at != std::string_view::npos) {
            characters.push_back(static_cast<unsigned char>(meant[at]));
            continue;
        }
        if (inside[i] != 'u' || inside.size() - i < 5) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (std::size_t k = 1; k <= 4; ++k) {
            const char h = inside[i + k];
            const std::string_view digits = "0123456789ABCDEF";
            const std::size_t digit = digits.find(static_cast<char>(std::toupper(h)));
            if (digit == std::string_view::npos) {
                return std::nullopt;
            }
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        characters.push_back(value);
        i += 4;
    }
    return characters;
}

// Every byte value, alone and all 256 in one string: each becomes a JSON string (a control byte,
// a quote or a backslash escaped, the page reading each byte as the one character of that value)
// written in ASCII alone, whatever reading of the page's text meets it.
TEST(ResultJson, EachOfTheTwoHundredFiftySixBytesIsOneValidCharacter) {
    std::vector<std::string> table(256);
    std::string all;
    std::vector<std::uint32_t> values;
    for (unsigned value = 0; value < 256; ++value) {
        const std::string byte(1, static_cast<char>(value));
        appendJsonString(table[value], byte);
        all += byte;
        values.push_back(value);
    }
    for (unsigned value = 0; value < 256; ++value) {
        const std::string& json = table[value];
        EXPECT_EQ(readJsonString(json), (std::vector<std::uint32_t>{value}))
            << value << " " << json;
        EXPECT_TRUE(std::all_of(json.begin(), json.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x80;
        })) << value;
        // Printable ASCII stays itself, save the two the grammar reserves.
        const bool plain = value >= 0x20 && value < 0x7F && value != '"' && value != '\\';
        EXPECT_EQ(json.size() == 3, plain) << value << " " << json;
    }
    std::string whole;
    appendJsonString(whole, all);
    EXPECT_EQ(readJsonString(whole), values);
    EXPECT_EQ(table[0x1F], R"("\u001F")");
    EXPECT_EQ(table[0x20], R"(" ")");
    EXPECT_EQ(table[0x7E], R"("~")");
}

TEST(ResultJson, ALinkedRunWithEveryPart) {
    testing::VirtualDisk disk;
    // A name with a byte that is no UTF-8: the report and the section's name carry it as it is,
    // the listing's line as the console shows it, escaped.
    disk.files["p.obj"] = "HP\xE9    000000000004\nDQ     000002\nR02Q     \nT00000003010000\n"
                          "M00000104+02\nE000000\n";
    std::istringstream keyboard;
    std::ostringstream console;
    std::ostringstream errors;
    const RunResult result = runLoader({"-a", "10", "p.obj"}, keyboard, console, disk, errors);
    ASSERT_EQ(result.status, 0) << errors.str();
    std::string report;
    appendJsonString(report, disk.files.at("outfile"));
    EXPECT_EQ(resultJson(result, "lines\n", "", disk.files.at("outfile")),
              R"({"version":1,"status":0,"console":"lines\u000A","errors":"","diagnostics":[],)"
              R"("warningCount":0,"startAddress":16,"executionAddress":16,)"
              R"("sections":[{"name":"P\u00E9    ","file":"p.obj","address":16,"imageAddress":16,)"
              R"("length":4,)"
              R"("reserved":[[19,20]]}],"symbols":[{"name":"Q     ","section":0,"address":18}],)"
              R"("relocations":[{"section":0,"file":"p.obj","line":5,"address":17,)"
              R"("halfBytes":4,"sign":"+","symbol":"Q     ","value":18,"before":"0000",)"
              R"("after":"0012","text":"P\\xE9     p.obj:5: 0011 04 +Q      0012: 0000 -> 0012"}],)"
              R"("image":{"address":16,"bytes":"01001200","states":"LLLR"},)"
              R"("reportFile":"outfile","report":)" +
                  report + "}");
}

// Each section's reserved runs, from its first byte to its last, and each symbol under the
// section whose block holds it: the load map's rows as the report gives them.
TEST(ResultJson, ReservedRunsAndTheSectionOfEachSymbol) {
    testing::VirtualDisk disk;
    disk.files["a.obj"] = "HA     000000000003\nDHERE  000001\nT0000000100\nE\n";
    disk.files["b.obj"] = "HB     000000000005\nDEND   000005\nT0000020112\nT0000040134\nE\n";
    std::istringstream keyboard;
    std::ostringstream console;
    std::ostringstream errors;
    const RunResult result =
        runLoader({"a.obj", "b.obj", "-a", "10"}, keyboard, console, disk, errors);
    ASSERT_EQ(result.status, 0) << errors.str();
    const std::string json = resultJson(result, "", "", std::nullopt);
    EXPECT_NE(json.find(R"("sections":[{"name":"A     ","file":"a.obj","address":16,)"
                        R"("imageAddress":16,"length":3,"reserved":[[17,19]]},)"
                        R"({"name":"B     ","file":"b.obj","address":19,"imageAddress":19,)"
                        R"("length":5,"reserved":[[19,21],[22,23]]}],)"
                        R"("symbols":[{"name":"HERE  ","section":0,"address":17},)"
                        R"({"name":"END   ","section":1,"address":24}],"relocations":[],)"),
              std::string::npos)
        << json;
}

// After a section with no end record the next one's load address stays where that one began, but
// its bytes follow it in the image: "imageAddress" says where, and the reserved runs are those of
// its own bytes there, not of the earlier section's at its load address. A second end record
// moves the next load address past the image's.
TEST(ResultJson, ReservedRunsAreWhereTheBytesAreInTheImage) {
    testing::VirtualDisk disk;
    disk.files["p.obj"] =
        "HONE   000000000006\nT00000303AABBCC\n"     // reserved: 10..12
        "HTWO   000000000004\nT000002021122\nE\nE\n" // reserved: 16..17 of the image
        "HTHREE 000000000003\nT0000000101\nE\n";     // reserved: 1B..1C of the image
    std::istringstream keyboard;
    std::ostringstream console;
    std::ostringstream errors;
    const RunResult result = runLoader({"-a", "10", "p.obj"}, keyboard, console, disk, errors);
    ASSERT_EQ(result.status, 0) << errors.str();
    const std::string json = resultJson(result, "", "", std::nullopt);
    EXPECT_NE(json.find(R"("sections":[{"name":"ONE   ","file":"p.obj","address":16,)"
                        R"("imageAddress":16,"length":6,"reserved":[[16,19]]},)"
                        R"({"name":"TWO   ","file":"p.obj","address":16,"imageAddress":22,)"
                        R"("length":4,"reserved":[[22,24]]},)"
                        R"({"name":"THREE ","file":"p.obj","address":24,"imageAddress":26,)"
                        R"("length":3,"reserved":[[27,29]]}],)"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find(R"("image":{"address":16,"bytes":"000000AABBCC00001122010000",)"
                        R"("states":"RRRLLLRRLLLRR"})"),
              std::string::npos)
        << json;
}

TEST(ResultJson, AFailedRunHasItsDiagnosticWithNotesAndNoReport) {
    testing::VirtualDisk disk;
    disk.files["p.obj"] = "HP     000000000003\nR02NONE  \nM00000106+02\nE\n";
    std::istringstream keyboard;
    std::ostringstream console;
    std::ostringstream errors;
    const RunResult result = runLoader({"p.obj", "-a", "0"}, keyboard, console, disk, errors);
    const std::string json = resultJson(result, console.str(), errors.str(), std::nullopt);
    EXPECT_NE(json.find(R"("status":1,)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("diagnostics":[{"severity":"error","file":"p.obj","line":3,)"
                        R"("column":11,)"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find(R"("quoted":"M00000106+02","caret":"          ^","mark":[10,11],)"
                        R"("notes":[{"severity":"note","file":"p.obj","line":2,"column":4,)"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find(R"("sections":[],"symbols":[],"relocations":[],)"
                        R"("image":{"address":0,"bytes":"","states":""},"reportFile":"",)"
                        R"("report":null})"),
              std::string::npos)
        << json;
}

} // namespace
} // namespace zendrel
