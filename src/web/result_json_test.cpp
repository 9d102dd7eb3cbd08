/*
 * Checks the JSON text of a run character by character where it can. The first test covers the
 * escaping of strings alone, and the others run the loader on a virtual disk, once with a program
 * that links and once with one that fails. Whole documents are compared as text, so a change in
 * the order of members or in spacing breaks these tests even if the JSON means the same.
 */
#include "web/result_json.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "virtual_disk.hpp"

namespace zendrel {
namespace {

TEST(ResultJson, StringsCarryEveryByteAsOneCharacter) {
    // The text is a std::string because one case holds a NUL. That case passes its length, 7,
    // since building from the literal alone would stop after the first three characters.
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

TEST(ResultJson, ALinkedRunWithEveryPart) {
    testing::VirtualDisk disk;
    // A name with a byte that is no UTF-8: the report and the section's name carry it as it is,
    // the listing's line as the console shows it, escaped.
    disk.files["p.obj"] = "HP\xE9    000000000004\nDQ     000002\nR02Q     \nT00000003010000\n"
                          "M00000104+02\nE000000\n";
    // The text record fills three of the section's four bytes, which leaves the last one reserved.
    // The modification record adds Q, an external reference named by its number 02.
    std::istringstream keyboard;
    std::ostringstream console;
    std::ostringstream errors;
    const RunResult result =
        runLoader({"-a", "10", "p.obj"}, keyboard, console, disk, errors, RunDetails::Keep);
    ASSERT_EQ(result.status, 0) << errors.str();
    std::string report;
    // The report's bytes are escaped by the same function, so the expected text needs no copy of
    // the report itself.
    appendJsonString(report, disk.files.at("outfile"));
    // The address 10 is hexadecimal, so the section loads at 16 and Q, at 2 in it, is 18. The
    // record changes the four half-bytes at 17 from 0000 to 0012, which is 18.
    EXPECT_EQ(resultJson(result, "lines\n", ""),
              R"({"status":0,"console":"lines\u000A","errors":"","diagnostics":[],)"
              R"("startAddress":16,"executionAddress":16,)"
              R"("sections":[{"name":"P\u00E9    ","file":"p.obj","address":16,"length":4,)"
              R"("reserved":[[19,20]]}],"symbols":[{"name":"Q     ","section":0,"address":18}],)"
              R"("relocations":[{"section":0,"file":"p.obj","line":5,"address":17,)"
              R"("halfBytes":4,"sign":"+","symbol":"Q     ","value":18,"before":"0000",)"
              R"("after":"0012","text":"P\\xE9     p.obj:5: 0011 04 +Q      0012: 0000 -> 0012"}],)"
              R"("reportFile":"outfile","report":)" +
                  report + "}");
}

TEST(ResultJson, AFailedRunHasItsDiagnosticWithNotesAndNoReport) {
    testing::VirtualDisk disk;
    disk.files["p.obj"] = "HP     000000000003\nR02NONE  \nM00000106+02\nE\n";
    std::istringstream keyboard;
    std::ostringstream console;
    std::ostringstream errors;
    const RunResult result =
        runLoader({"p.obj", "-a", "0"}, keyboard, console, disk, errors, RunDetails::Keep);
    const std::string json = resultJson(result, console.str(), errors.str());
    EXPECT_NE(json.find(R"("status":1,)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("diagnostics":[{"severity":"error","file":"p.obj","line":3,)"
                        R"("column":11,)"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find(R"("quoted":"M00000106+02","caret":"          ^","mark":[10,11],)"
                        R"("notes":[{"severity":"note","file":"p.obj","line":1,"column":2,)"),
              std::string::npos)
        << json;
    // A failed run keeps the members for its tables, as empty arrays, and its report is null, not
    // an empty string.
    EXPECT_NE(json.find(R"("sections":[],"symbols":[],"relocations":[],"reportFile":"",)"
                        R"("report":null})"),
              std::string::npos)
        << json;
}

} // namespace
} // namespace zendrel
