#include "report/report_file.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "link/modification.hpp"
#include "objfile/object_reader.hpp"
#include "test_helpers.hpp"
#include "virtual_disk.hpp"

namespace zendrel {
namespace {

using testing::failureOf;
using testing::VirtualDisk;

TEST(BuildReport, LoadMapDumpAndClosingLinesOfALinkedProgram) {
    RunState state;
    state.startAddress = state.nextSectionAddress = 0x4000;
    // STARTA falls on ALPHA's own load address, 4000, and so is missing from the expected map,
    // while BUFA is listed at 400C. The text record fills 12 of the section's 20 bytes; the other
    // 8, from 400C to 4013, appear as dots.
    loadObjectText(state, "HALPHA 000000000014\nDSTARTA000000BUFA  00000C\n"
                          "T0000000C001C2A034B10000F3C2006FF\nE000000\n");
    // BETA follows ALPHA at 4000 + 14 = 4014. Its modification adds BUFA, reference 02, to the two
    // bytes at 4014 + 8 = 401C, so 0000 becomes 400C in the dump. ENDB, at 401E, is just past the
    // section's end and is still listed, because no later section bounds the last one.
    loadObjectText(state, "HBETA  00000000000A\nDLISTB 000004ENDB  00000A\nR02BUFA  \n"
                          "T0000000A0500000A6D203F1E0000\nM00000804+02\nE\n");
    linkSections(state);
    const auto image = buildMemoryImage(state.SectionList, state.startAddress);
    // The dump starts one row below the load address, at 3FF0, and ends one row past the last
    // loaded byte, 401D.
    EXPECT_EQ(buildReport(state, *image), "Section      Symbol      Address     Length\r\n"
                                          "-------------------------------------------\r\n"
                                          "ALPHA                    4000        0014\r\n"
                                          "             BUFA        400C\r\n"
                                          "BETA                     4014        000A\r\n"
                                          "             LISTB       4018\r\n"
                                          "             ENDB        401E\r\n"
                                          "-------------------------------------------\r\n"
                                          "\r\n"
                                          "Address      Contents\r\n"
                                          "-------------------------------\r\n"
                                          "3FF0         xxxxxxxx  xxxxxxxx  xxxxxxxx  xxxxxxxx\r\n"
                                          "4000         001C2A03  4B10000F  3C2006FF  ........\r\n"
                                          "4010         ........  0500000A  6D203F1E  400Cxxxx\r\n"
                                          "4020         xxxxxxxx  xxxxxxxx  xxxxxxxx  xxxxxxxx\r\n"
                                          "\r\n"
                                          "\r\n"
                                          "Program loaded at address: 4000\r\n"
                                          "First executable instruction at: 4000\r\n"
                                          "\r\n");
}

// A linked run ready for its report: `text` loaded from `start` and patched.
struct Linked {
    Linked(const std::string& text, std::int32_t start) {
        state.startAddress = state.nextSectionAddress = start;
        loadObjectText(state, text);
        linkSections(state);
        // Built after linking, so that the image holds the patched fields.
        image = buildMemoryImage(state.SectionList, start);
    }
    RunState state;
    std::unique_ptr<MemoryImage> image;
};

TEST(WriteReportFile, WritesTheReport) {
    const Linked linked("HPROG  000000000003\nDHERE  000001\nT00000003ABCDEF\nE000001\n", 0x100);
    VirtualDisk disk;
    disk.files["outfile"] = "an earlier report";
    writeReportFile(disk, "outfile", linked.state, *linked.image);
    EXPECT_EQ(disk.files.at("outfile"), buildReport(linked.state, *linked.image));
    EXPECT_EQ(disk.commits, 1);
    EXPECT_EQ(disk.files.size(), 1U);
}

// A report of many blocks: 8,000 symbols and a dump of 64 KiB.
TEST(WriteReportFile, ALargeReportGoesOutInBlocksAsItIsProduced) {
    std::string text = "HBIG   000000010000\n";
    for (int symbol = 0; symbol < 8000; symbol += 4) {
        text += 'D';
        for (int k = symbol; k < symbol + 4; ++k) {
            text += 'S';
            text += testing::hex(static_cast<std::uint32_t>(k), 5);
            text += testing::hex(static_cast<std::uint32_t>(1 + 8 * k), 6);
        }
        text += '\n';
    }
    text += "T00FFF0024142\nE\n";
    const Linked linked(text, 0x8000);
    const std::string report = buildReport(linked.state, *linked.image);
    ASSERT_GT(report.size(), std::size_t{400} * 1024);

    VirtualDisk disk;
    writeReportFile(disk, "outfile", linked.state, *linked.image);
    EXPECT_TRUE(disk.files.at("outfile") == report);
    // Never held whole: many pieces, none of them much larger than a block.
    EXPECT_GT(disk.writes.size(), 4U);
    for (const std::string& piece : disk.writes) {
        EXPECT_LT(piece.size(), std::size_t{128} * 1024);
    }
}

TEST(WriteReportFile, EachFailureGivesItsMessageAndTheEarlierFileStays) {
    const Linked linked("HPROG  000000000001\n", 0);
    const struct {
        bool refuse;
        WriteStatus commitStatus;
        const char* message;
    } cases[] = {
        {true, WriteStatus::Written, "Could not create output file"},
        {false, WriteStatus::CouldNotCreate, "Could not create output file"},
        {false, WriteStatus::CouldNotWrite, "Could not write output file"},
    };
    for (const auto& c : cases) {
        VirtualDisk disk;
        disk.files["report"] = "earlier";
        if (c.refuse) {
            disk.refuseReplacements();
        } else {
            disk.failCommitsWith(c.commitStatus);
        }
        EXPECT_EQ(failureOf([&] { writeReportFile(disk, "report", linked.state, *linked.image); }),
                  c.message);
        EXPECT_EQ(disk.files.at("report"), "earlier");
        EXPECT_EQ(disk.commits, 0);
    }
}

} // namespace
} // namespace zendrel
