// The report on its way out: the block writer, and the report file written as it is produced,
// compared with the report built in memory.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "link/pass_two.hpp"
#include "objfile/object_reader.hpp"
#include "report/report_text.hpp"

namespace zendrel {
namespace {

// Keeps every block it is handed.
class RecordingSink final : public TextSink {
  public:
    // Copies the block into a string of its own, because a string_view does not keep the
    // characters alive after the call.
    void write(std::string_view block) override { blocks.emplace_back(block); }
    std::vector<std::string> blocks;
};

TEST(ReportWriter, PiecesAndLongTextsArriveWholeInBlocksOfBoundedSize) {
    RecordingSink sink;
    ReportWriter writer(sink);
    std::string expected;
    // Longer than three blocks, so the writer has to split it, and the extra 17 characters leave a
    // remainder that does not fill a block.
    const std::string longText(3 * ReportWriter::blockSize + 17, 'L');
    for (int round = 0; round < 5000; ++round) {
        // The piece is copied straight into the space returned here, and advance() then tells the
        // writer where it ended. The longest piece is 4 digits, 199 dots and a line end, 205
        // characters in all.
        char* at = writer.room();
        const std::string piece = std::to_string(round) + std::string(round % 200, '.') + "\r\n";
        piece.copy(at, piece.size());
        writer.advance(at + piece.size());
        expected += piece;
        if (round % 1000 == 999) {
            writer.write(longText);
            expected += longText;
        }
    }
    writer.write("end");
    expected += "end";
    writer.flush();
    writer.flush(); // nothing left: no empty block
    std::string joined;
    for (const std::string& block : sink.blocks) {
        EXPECT_FALSE(block.empty());
        EXPECT_LE(block.size(), ReportWriter::blockSize);
        joined += block;
    }
    EXPECT_EQ(joined, expected);
    // The five long texts alone exceed fifteen full blocks.
    EXPECT_GT(sink.blocks.size(), 10U);
}

// A program whose report spans many blocks: a section of 32 KiB of text and 2,000 symbols.
std::string largeProgram() {
    std::ostringstream text;
    text << "HBIG   000000008000\n";
    for (int symbol = 0; symbol < 2000; symbol += 5) {
        text << 'D';
        for (int k = symbol; k < symbol + 5; ++k) {
            char entry[13];
            // Each entry is a six-character name and six hex digits, plus the terminating null: 13
            // characters. The values run from 1 to 0x7CF1, so each symbol lies inside the section
            // and above its load address, where the load map lists it.
            std::snprintf(entry, sizeof entry, "S%05X%06X", k, 1 + k * 16);
            text << entry;
        }
        text << '\n';
    }
    text << "R02S00001\n";
    for (int at = 0; at < 0x8000; at += 0x1E) {
        // The last record is shorter: 1,092 full records cover 32,760 bytes and leave 8.
        const int count = std::min(0x1E, 0x8000 - at);
        char head[10];
        std::snprintf(head, sizeof head, "T%06X%02X", at, count);
        text << head;
        for (int k = 0; k < count; ++k) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02X", (at + k) * 7 % 256);
            text << pair;
        }
        text << '\n';
    }
    text << "M00001005+02\nM00400006-02\nE000000\n";
    return text.str();
}

TEST(ReportFile, WrittenAsProducedEqualsTheReportBuiltInMemory) {
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("zendrel-report-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    const std::filesystem::path before = std::filesystem::current_path();
    // runPassTwo writes "outfile" into the current directory, so the test moves to a directory
    // named after its process id.
    std::filesystem::current_path(directory);

    RunState inMemory;
    inMemory.startAddress = inMemory.nextSectionAddress = 0x4000;
    loadObjectText(inMemory, largeProgram());
    const std::string expected = buildReport(inMemory);

    // A second, freshly loaded state is needed, because applying the modification records changes
    // section bytes in place and a reused state would be patched twice.
    RunState toFile;
    toFile.startAddress = toFile.nextSectionAddress = 0x4000;
    loadObjectText(toFile, largeProgram());
    std::ostringstream console;
    runPassTwo(toFile, console);

    // Binary mode keeps the report's "\r\n" line ends as they were written.
    std::ifstream written("outfile", std::ios::binary);
    const std::string report{std::istreambuf_iterator<char>(written),
                             std::istreambuf_iterator<char>()};
    written.close();
    // Leaves the temporary directory before deleting it, as the current directory is shared by the
    // whole process.
    std::filesystem::current_path(before);
    std::filesystem::remove_all(directory);

    EXPECT_EQ(console.str(), "Writing output to \"outfile\"...\n");
    // Makes sure the report really spans several blocks; a short one would not exercise writing in
    // parts.
    EXPECT_GT(expected.size(), 2 * ReportWriter::blockSize);
    EXPECT_EQ(report.size(), expected.size());
    // Compared as a boolean, so a mismatch does not print both large texts.
    EXPECT_TRUE(report == expected);
}

TEST(ReportFile, SizeKnownBeforehandMatchesTheText) {
    RunState state;
    // Places the section across 0x80000, giving five-digit addresses where the test above has
    // four-digit ones.
    state.startAddress = state.nextSectionAddress = 0x7FFF0;
    loadObjectText(state, largeProgram());
    const std::unique_ptr<MemoryImage> image = linkSections(state);
    const LoadMap map(state.SectionList, state.ExternalSymbolTable);
    std::string text;
    appendWritten(text, 0, [&](ReportWriter& writer) { writeReport(writer, map, state, *image); });
    // The computed size must match the produced text to the byte, so a change to the layout of the
    // report has to be made in both places.
    EXPECT_EQ(reportSize(map, state, *image), text.size());
}

} // namespace
} // namespace zendrel
