#include "web/page_result.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/format_hex.hpp"
#include "driver/result_json.hpp"
#include "loader_run.hpp"
#include "virtual_disk.hpp"

namespace zendrel {
namespace {

using testing::LoaderRun;

LoaderRun runOn(testing::VirtualDisk& disk, const std::vector<std::string>& arguments) {
    return testing::runLoaderOn(disk, arguments);
}

// Two sections, the second's record by number and the first's by name, the first with two
// reserved bytes; a symbol with a byte that is no UTF-8.
constexpr std::string_view program = "HONE   000000000006\nDA\xE9    000002\nT000000040A0B0C0D\n"
                                     "M00000105+TWO\nE000000\n"
                                     "HTWO   000000000004\nR01ONE   02A\xE9    \n"
                                     "T0000000401020304\nM00000106+02\nE\n";

TEST(PageResult, HoldsTheRunAsItsTablesAndTheHeadOfItsDocument) {
    testing::VirtualDisk disk;
    disk.files["p.obj"] = std::string(program);
    const LoaderRun run = runOn(disk, {"p.obj", "-a", "1000"});
    ASSERT_EQ(run.result.status, 0) << run.errors;
    ASSERT_TRUE(run.result.linked);
    PageResult page = pageResult(run.result, run.console, run.errors, true);

    // The head is the document's beginning, up to the symbols, and the page's own members.
    const std::string document = resultJson(run.result, run.console, run.errors, std::nullopt);
    // Cutting before the comma of "symbols" leaves the object open, so the page's own members can
    // follow directly.
    const std::string summary = document.substr(0, document.find(",\"symbols\":"));
    // 4080 is 0xFF0, the row before the one that holds the start address 0x1000.
    EXPECT_EQ(page.head, summary + R"(,"reportFile":"outfile","report":true,)" +
                             R"("dumpFirst":4080,"dumpRows":3})");

    // The load map's symbols: the sections' names are not among them.
    EXPECT_EQ(page.symbolNames, "A\xE9    ");
    // The name is padded to six bytes, and the byte 0xE9 counts as one of them.
    EXPECT_EQ(page.symbolNameAt, (std::vector<std::uint32_t>{0, 6}));
    EXPECT_EQ(page.symbolSection, (std::vector<std::uint32_t>{0}));
    // The symbol is defined at 2 in the section loaded at 0x1000.
    EXPECT_EQ(page.symbolAddress, (std::vector<std::int32_t>{0x1002}));

    // Both records have address 1 in their own section. The first section is six bytes long, so
    // the second loads at 0x1006.
    EXPECT_EQ(page.recordAddress, (std::vector<std::uint32_t>{0x1001, 0x1007}));
    EXPECT_EQ(page.recordHalfBytes, (std::vector<std::uint8_t>{5, 6}));
    EXPECT_EQ(page.recordSection, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(page.recordLine, (std::vector<std::uint32_t>{4, 9}));
    EXPECT_TRUE(page.recordText.empty());

    // The records' lines are the relocation listing's, record by record.
    addRecordTexts(page, *run.result.linked);
    const LoaderRun listed = runOn(disk, {"p.obj", "-a", "1000", "--relocations"});
    std::string lines;
    // Writing the bound as i + 1 keeps it right for an empty array, where size() - 1 would wrap
    // round. The newline is added here because the stored lines carry none.
    for (std::size_t i = 0; i + 1 < page.recordTextAt.size(); ++i) {
        lines += page.recordText.substr(page.recordTextAt[i],
                                        page.recordTextAt[i + 1] - page.recordTextAt[i]) +
                 "\n";
    }
    ASSERT_EQ(page.recordTextAt.size(), 3U);
    EXPECT_NE(listed.console.find(lines), std::string::npos) << lines << listed.console;

    // The dump's cells are the report's, row by row.
    ASSERT_EQ(page.dumpBytes.size(), 3U * 16);
    ASSERT_EQ(page.dumpKinds.size(), 3U * 16);
    std::string rows;
    for (std::size_t cell = 0; cell < page.dumpKinds.size(); ++cell) {
        if (cell % 16 == 0) {
            // Rebuilds the report's layout: four address digits, seven spaces, then two spaces
            // before each group of four cells. Rows are joined by CR LF, with none before the
            // first.
            rows += (cell == 0 ? "" : "\r\n") + formatHex(0xFF0 + cell, 4) + "       ";
        }
        rows += cell % 4 == 0 ? "  " : "";
        switch (static_cast<DumpKind>(page.dumpKinds[cell])) {
        case DumpKind::Byte:
            rows += formatHex(page.dumpBytes[cell], 2);
            break;
        case DumpKind::Reserved:
            rows += "..";
            break;
        case DumpKind::Outside:
            rows += "xx";
            break;
        }
    }
    // The first record adds TWO, 0x1006, to the low five half-bytes of 0B0C0D: B0C0D becomes
    // B1C13. The second adds 0x1002 to 020304, giving 021306. The two reserved bytes stand between
    // the sections.
    EXPECT_NE(disk.files.at("outfile").find("1000         0A0B1C13  ....0102  1306xxxx"),
              std::string::npos);
    EXPECT_NE(disk.files.at("outfile").find(rows), std::string::npos) << rows;
}

// A record that patches bytes no text record loaded changes the image there, but the report
// shows them reserved, and so do the page's cells: their kind, and no byte of the image's.
TEST(PageResult, ReservedCellsCarryNoByteOfTheImage) {
    testing::VirtualDisk disk;
    disk.files["p.obj"] = "HONE   000000000004\nT0000000111\nM00000204+ONE\nE000000\n";
    const LoaderRun run = runOn(disk, {"p.obj", "-a", "1000"});
    ASSERT_EQ(run.result.status, 0) << run.errors;
    ASSERT_TRUE(run.result.linked);
    const PageResult page = pageResult(run.result, run.console, run.errors, true);
    EXPECT_EQ(run.result.linked->image->byteAt(0x1002), 0x10); // patched by the record
    const std::size_t cell = 0x1002 - 0xFF0;
    ASSERT_GT(page.dumpKinds.size(), cell + 1);
    for (const std::size_t at : {cell, cell + 1}) {
        EXPECT_EQ(static_cast<DumpKind>(page.dumpKinds[at]), DumpKind::Reserved) << at;
        EXPECT_EQ(page.dumpBytes[at], 0) << at;
    }
    EXPECT_NE(disk.files.at("outfile").find("1000         11......  xxxxxxxx"), std::string::npos)
        << disk.files.at("outfile");
}

// After a section with no end record the next one's load address is the earlier one's, but its
// bytes follow that one's in the dump: each record's field is where the dump shows the bytes it
// patched.
TEST(PageResult, RecordsAreWhereTheDumpHoldsTheirFields) {
    testing::VirtualDisk disk;
    disk.files["p.obj"] = "HONE   000000000004\nT0000000401020304\nM00000104+ONE\n"
                          "HTWO   000000000004\nT0000000405060708\nM00000104+TWO\nE\n";
    const LoaderRun run = runOn(disk, {"p.obj", "-a", "1000"});
    ASSERT_EQ(run.result.status, 0) << run.errors;
    const PageResult page = pageResult(run.result, run.console, run.errors, true);
    EXPECT_EQ(page.recordAddress, (std::vector<std::uint32_t>{0x1001, 0x1005}));
    // Both records added 1000 (TWO's value is its load address): the dump, from 0FF0, shows
    // 0203 + 1000 at 1001 and 0607 + 1000 at 1005.
    ASSERT_EQ(page.dumpBytes.size(), 3U * 16);
    EXPECT_EQ(page.dumpBytes[0x11], 0x12);
    EXPECT_EQ(page.dumpBytes[0x15], 0x16);
    EXPECT_NE(page.head.find(R"({"name":"TWO   ","file":"p.obj","address":4096,)"
                             R"("imageAddress":4100,)"),
              std::string::npos)
        << page.head;
}

TEST(PageResult, AFailedRunHasItsDiagnosticsAndEmptyTables) {
    testing::VirtualDisk disk;
    // No section defines NONE, so the record cannot be applied and the run does not link.
    disk.files["p.obj"] = "HONE   000000000003\nM00000105+NONE\nE\n";
    const LoaderRun run = runOn(disk, {"p.obj", "-a", "0"});
    ASSERT_EQ(run.result.status, 1);
    const PageResult page = pageResult(run.result, run.console, run.errors, false);
    EXPECT_NE(page.head.find(R"("diagnostics":[{"severity":"error")"), std::string::npos)
        << page.head;
    EXPECT_NE(page.head.find(R"("sections":[],"reportFile":"","report":false,)"
                             R"("dumpFirst":0,"dumpRows":0})"),
              std::string::npos)
        << page.head;
    // symbolNameAt is not checked for emptiness because it holds its starting 0 even when there
    // are no symbols.
    EXPECT_TRUE(page.symbolSection.empty());
    EXPECT_TRUE(page.recordAddress.empty());
    EXPECT_TRUE(page.dumpKinds.empty());
}

} // namespace
} // namespace zendrel
