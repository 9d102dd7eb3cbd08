#include "objfile/loader_commands.hpp"
#include "objfile/object_reader.hpp"

#include <gtest/gtest.h>

#include "common/diagnostic.hpp"
#include "common/disk_interface.hpp"
#include "common/failure.hpp"
#include "common/memory_disk.hpp"
#include "common/messages.hpp"
#include "common/plain_file.hpp"
#include "objfile/library_search.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "test_helpers.hpp"
#include "virtual_disk.hpp"

namespace zendrel {
namespace {

using testing::failureOf;
using testing::hex;
using testing::recordLine;
using testing::VirtualDisk;

using Entries = std::vector<std::pair<std::string, std::int32_t>>;

// Pass 1 over object texts with one run state, started at `start` as the driver starts it.
class PassOne : public ::testing::Test {
  protected:
    void start(std::int32_t address) { state.startAddress = state.nextSectionAddress = address; }
    void load(const std::string& text) { loadObjectText(state, text); }
    // The message of the failure that pass 1 raises for `text`.
    std::string failureOfLoading(const std::string& text) {
        std::string message = failureOf([&] { load(text); });
        EXPECT_EQ(state.currentPass, 1);
        return message;
    }
    [[nodiscard]] const ControlSection& section(std::size_t index) const {
        return *state.SectionList.at(index);
    }
    [[nodiscard]] Entries table() const {
        Entries entries;
        for (const SymbolEntry& entry : state.ExternalSymbolTable.entries()) {
            entries.emplace_back(entry.name.view(), entry.value);
        }
        return entries;
    }

    RunState state;
};

TEST_F(PassOne, BuildsSectionsBytesAndTable) {
    start(0x4000);
    load("HALPHA 000000000014\n"
         "DSTARTA000000BUFA  00000CHIGH  000040\n"
         "R02BUFA  \n"
         "T0000000300112A\n"
         "T00000202FFEE\n"
         "M00000105+01 whole line kept\n"
         "E000000\n"
         "HBETA  00000000000A\n"
         "E\n");
    EXPECT_EQ(state.currentPass, 1);
    ASSERT_EQ(state.SectionList.size(), 2U);
    const ControlSection& alpha = section(0);
    EXPECT_EQ(alpha.name, "ALPHA ");
    EXPECT_EQ(alpha.loadAddress, 0x4000);
    EXPECT_EQ(alpha.length, 0x14);
    EXPECT_EQ(section(1).loadAddress, 0x4014);
    EXPECT_EQ(state.nextSectionAddress, 0x401E);
    EXPECT_EQ(state.executionAddress, 0x4000);
    EXPECT_EQ(state.packedLength, 0x1E);

    EXPECT_EQ(alpha.image[1], 0x11);
    EXPECT_EQ(alpha.image[2], 0xFF);
    EXPECT_EQ(alpha.byteState[3], ByteState::Loaded);
    EXPECT_EQ(alpha.byteState[4], ByteState::Reserved);
    EXPECT_EQ(alpha.textCursor, 4);
    EXPECT_EQ(alpha.references.size(), 2U);
    // The record is kept as where its line begins, and read there in pass 2. Past column 12 the
    // line may name its symbol (01 is a reference number here, pass 2 decides).
    const std::string_view text = objectText(state.files.at(0).bytes);
    ASSERT_EQ(alpha.modifications.size(), 1U);
    EXPECT_EQ(text.substr(alpha.modifications[0], 13), "M00000105+01 ");
    const ModificationLine read = readModificationAt(text, alpha.modifications[0]);
    EXPECT_EQ(read.record, (ModificationRecord{1, 5, 1, true, ModificationForm::NumberOrName}));
    EXPECT_EQ(read.name, "01 who");
    EXPECT_EQ(alpha.headerLine, 1U);
    EXPECT_EQ(section(1).headerLine, 8U);
    EXPECT_TRUE(section(1).references.empty());
    EXPECT_TRUE(section(1).modifications.empty());

    EXPECT_EQ(table(), (Entries{{"ALPHA ", 0x4000},
                                {"STARTA", 0x4000},
                                {"BUFA  ", 0x400C},
                                {"HIGH  ", 0x4040},
                                {"BETA  ", 0x4014}}));
}

// Every table entry knows its section, the line of the record that entered it and whether that
// is its header; every refer entry its line and the column of its name. For whole files, for a
// section taken from a library by the one reader, and for a name a CHANGE gives.
TEST_F(PassOne, EveryEntryKnowsWhereItWasEntered) {
    start(0x100);
    LinkRequests change;
    readLoaderCommands(state, "CHANGE TWO,DEUX\n", "cmds", change);
    state.nameCommands = NameCommands(state, change);
    load("HFIRST 000000000010\n"
         "DONE   000001TWO   000002\n"
         "\n"
         "DTHREE 000003\n"
         "E\n"
         "HSECOND000000000004\n"
         "R02ONE  03LIB   \n"
         "R04TWO   02THREE\n"
         "E\n");
    const std::string library = "HSKIP  000000000002\n"
                                "E\n"
                                "HLIB   000000000002\n"
                                "DLIBSYM000001\n"
                                "E\n";
    state.files.push_back({"lib.obj", library});
    const auto begin = static_cast<std::size_t>(library.find("HLIB"));
    loadObjectSection(state, 1, begin, library.size(), 3);

    struct Expected {
        const char* name;
        std::uint32_t section;
        std::uint32_t line;
        std::uint32_t column;
        bool header;
    };
    const Expected expected[] = {
        {"FIRST ", 0, 1, 2, true},  {"ONE   ", 0, 2, 2, false}, {"DEUX  ", 0, 2, 14, false},
        {"THREE ", 0, 4, 2, false}, {"SECOND", 1, 6, 2, true},  {"LIB   ", 2, 3, 2, true},
        {"LIBSYM", 2, 4, 2, false},
    };
    const SymbolTable& table = state.ExternalSymbolTable;
    ASSERT_EQ(table.size(), std::size(expected));
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Expected& want = expected[i];
        const SymbolEntry& entry = table.entries()[i];
        EXPECT_EQ(&entry, table.findLast(want.name)) << want.name;
        const EntryOrigin origin = originOf(state, entry);
        EXPECT_EQ(origin.section, &section(want.section)) << want.name;
        EXPECT_EQ(origin.line, want.line) << want.name;
        EXPECT_EQ(origin.header, want.header) << want.name;
    }
    EXPECT_EQ(section(2).file, 1U);
    EXPECT_EQ(section(2).headerLine, 3U);

    // 02 given again on line 8 takes its place, with its place; the own name's 01 has none.
    const ControlSection& second = section(1);
    const std::pair<std::uint32_t, std::uint32_t> places[] = {{8, 12}, {7, 12}, {0, 0}, {8, 4}};
    ASSERT_EQ(second.references.size(), std::size(places));
    for (std::size_t i = 0; i < std::size(places); ++i) {
        const ReferPlace& place = second.placeOf(second.references[i]);
        EXPECT_EQ(std::make_pair(place.line, place.column), places[i]) << second.references[i].name;
    }
    EXPECT_EQ(second.findReference(2)->name, "THREE ");
}

TEST_F(PassOne, EndRecords) {
    start(0x4000);
    // "E" alone: no execution address, but the next section still moves on.
    load("HONE   000000000010\nE000004\nHTWO   000000000008\nE\n");
    EXPECT_EQ(state.executionAddress, 0x4004);
    EXPECT_EQ(state.nextSectionAddress, 0x4018);
    // Blanks after the letter: an address that reads 0, the current next-section address.
    load("HTHREE000000000002\nE  \n");
    EXPECT_EQ(state.executionAddress, 0x4018);
    // A second end record advances again and adds its address to the advanced value.
    load("HFOUR  000000000004\nE\nE000001\n");
    EXPECT_EQ(state.nextSectionAddress, 0x4022);
    EXPECT_EQ(state.executionAddress, 0x401E + 1);
    // Without an end record the next section gets the same load address.
    load("HFIVE  000000000004\nHSIX   000000000004\n");
    EXPECT_EQ(section(4).loadAddress, section(5).loadAddress);
    // ... although it is packed after it in memory.
    EXPECT_EQ(state.packedLength, 0x1E + 8);
}

TEST_F(PassOne, NamesCompareByteForByte) {
    load("HPROG  000000000004\nDABC   000000abc   000001ABC  X000002ABC 000003\n");
    EXPECT_EQ(state.ExternalSymbolTable.size(), 5U);
}

TEST_F(PassOne, HeaderNamedLikeAnEarlierEntryIsRefused) {
    EXPECT_EQ(failureOfLoading("HFIRST 000000000003\nDLABEL 000001\nE\nHLABEL 000000000003\n"),
              "Duplicate External Symbol LABEL ");
    EXPECT_EQ(state.SectionList.size(), 1U);
}

TEST_F(PassOne, AFailingRecordKeepsWhatCameBeforeAndEndsTheText) {
    EXPECT_EQ(failureOfLoading("HPROG  000000000010\nT0000000142\n"
                               "DSYMA  000001SYMB  000002SYMA  000003\nT0000010143\nE000004\n"),
              "Duplicate External Symbol SYMA  ");
    EXPECT_EQ(table(), (Entries{{"PROG  ", 0}, {"SYMA  ", 1}, {"SYMB  ", 2}}));
    EXPECT_EQ(section(0).image[0], 0x42);
    EXPECT_EQ(section(0).byteState[1], ByteState::Reserved);
    EXPECT_EQ(state.executionAddress, 0);
}

TEST_F(PassOne, LaterFileFailsAfterEarlierSectionsWereBuilt) {
    load("HFIRST 000000000800\nT0000000201FF\nE\n");
    EXPECT_EQ(failureOfLoading("HSECOND000000000010\nxyz\n"), "Unknown Record Type");
    EXPECT_EQ(state.SectionList.size(), 2U);
    // Every file needs a header of its own.
    EXPECT_EQ(failureOfLoading("T00000001AA\n"), "Missing Header Record");
    EXPECT_EQ(section(1).byteState[0], ByteState::Reserved);
}

TEST_F(PassOne, SectionsMustFitTheMemoryWhenPackedFromTheStartAddress) {
    start(0x40000);
    load("HONE   000000080000\nE\n");
    EXPECT_EQ(failureOfLoading("HTWO   000000040001\n"), "Control Section Exceeds Memory TWO   ");
    EXPECT_EQ(state.SectionList.size(), 1U);
    load("HTWO   000000040000\n"); // right to the last address
    EXPECT_EQ(state.packedLength, 0xC0000);
}

TEST(PassOneFailures, MalformedRecordsAndTexts) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"HPROG  000000000004\n   \n", "Unknown Record Type"},
        {"HPROG  000000000004\n\tT\n", "Unknown Record Type"},
        {"HPROG  000000000004\ne\n", "Unknown Record Type"},
        {"X\n", "Unknown Record Type"}, // before a header too
        {"E\n", "Missing Header Record"},
        {"M00000005+01\nHPROG  000000000004\n", "Missing Header Record"},
        {"HPROG  000000\n", "Truncated Record"},
        {"HPROG  000000000004\nDSYMA  \n", "Truncated Record"},
        {"HPROG  000000000004\nT000000\n", "Truncated Record"},
        {"HPROG  000000000004\nT00000002AA\n", "Truncated Record"},
        {"HPROG  000000000004\nT0003FF02AABB\n", "Text Record Outside Control Section"},
        {"HPROG  000000100001\n", "Control Section Exceeds Memory PROG  "},
        {"", "Could not read from specified file."},
        {"\r\r\r", "Could not read from specified file."},
        {"\x1AHPROG  000000000004\n", "Could not read from specified file."},
    };
    for (const auto& c : cases) {
        RunState state;
        EXPECT_EQ(failureOf([&] { loadObjectText(state, c.text); }), c.message) << c.text;
        EXPECT_EQ(state.currentPass, 1);
    }
}

TEST(PassOneLimits, StartAddressesThatCannotHoldASection) {
    for (const std::int32_t start :
         {-1, std::numeric_limits<std::int32_t>::min(), 0x7FFFFFFF, 0x100000}) {
        RunState state;
        state.startAddress = state.nextSectionAddress = start;
        EXPECT_EQ(failureOf([&] { loadObjectText(state, "HPROG  000000000001\n"); }),
                  "Control Section Exceeds Memory PROG  ")
            << start;
    }
    // A section of length 0 fits right at the end of memory.
    RunState state;
    state.startAddress = state.nextSectionAddress = 0x100000;
    EXPECT_NO_THROW(loadObjectText(state, "HPROG  000000000000\n"));
}

TEST(PassOneLimits, AddressArithmeticWrapsModulo32Bits) {
    // 2048 end records for one section of 1 MiB push the next-section address to 2^31, which
    // wraps to the lowest 32-bit value; later addresses keep wrapping without overflow.
    RunState state;
    std::string text = "HBIG   000000100000\n";
    for (int i = 0; i < 2048; ++i) {
        text += "E\n";
    }
    text += "HZERO  000000000000\nDSYM   000010\nE000001\n";
    loadObjectText(state, text);
    const std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(state.SectionList.at(1)->loadAddress, lowest);
    EXPECT_EQ(state.ExternalSymbolTable.findLast("SYM   ")->value, lowest + 0x10);
    EXPECT_EQ(state.executionAddress, lowest + 1);
}

TEST(TextOfAFile, CrLfAndLfGiveTheSameSectionsWhereverTheCrsStand) {
    const std::string lf = "HPROG  000000000006\nT0000000311\r2233\nM00000106+01\nR\nE\n";
    for (const std::string& bytes :
         {lf, "\r\r" + lf,
          std::string("HPROG  0000\r\r00000006\r\nT00000003112233\r\nM00000106+01\r\nR\r\nE\r\n"
                      "\x1AHXXX  000000000001\n")}) {
        RunState state;
        loadObjectText(state, bytes);
        ASSERT_EQ(state.SectionList.size(), 1U);
        const ControlSection& section = *state.SectionList.front();
        EXPECT_EQ(section.length, 6);
        EXPECT_EQ(section.image[0], 0x11);
        EXPECT_EQ(section.image[2], 0x33);
        ASSERT_EQ(section.modifications.size(), 1U);
        EXPECT_EQ(readModificationAt(objectText(state.files.at(0).bytes), section.modifications[0])
                      .record,
                  (ModificationRecord{1, 6, 1, true, ModificationForm::Number}));
    }
}

TEST(TextOfAFile, CtrlZOrNulEndsItAndNothingBeforeThemCannotBeRead) {
    for (const std::string& bytes :
         {std::string("\r"), std::string("\x1A"), std::string("\r\x1A\nHPROG  000000000006\n"),
          std::string("\0HPROG  000000000006\n", 21), std::string("\r\0", 2)}) {
        RunState state;
        EXPECT_EQ(failureOf([&] { loadObjectText(state, bytes); }),
                  "Could not read from specified file.")
            << bytes.size();
    }
    // Empty lines are text, and hold no record.
    for (const std::string& bytes : {std::string("\n\n"), std::string("\r\n\0", 3)}) {
        RunState state;
        EXPECT_NO_THROW(loadObjectText(state, bytes));
        EXPECT_TRUE(state.SectionList.empty());
    }
    RunState state;
    loadObjectText(state, std::string("HPROG  000000000006\nE\0HNEXT  000000000001\n", 42));
    loadObjectText(state, "HSECOND000000000001\nE\x1AHNEXT  000000000001\n");
    EXPECT_EQ(state.SectionList.size(), 2U);
}

TEST(LoadObjectFile, ReadsTheFileThroughTheDisk) {
    VirtualDisk disk;
    disk.files["prog.obj"] = "HPROG  000000000003\r\nT00000003ABCDEF\r\nE\r\n";
    RunState state;
    loadObjectFile(state, disk, "prog.obj");
    EXPECT_EQ(disk.reads, std::vector<std::string>{"prog.obj"});
    ASSERT_EQ(state.files.size(), 1U);
    EXPECT_EQ(state.files[0].name, "prog.obj");
    EXPECT_EQ(state.files[0].bytes, disk.files["prog.obj"]);
    ASSERT_EQ(state.SectionList.size(), 1U);
    EXPECT_EQ(state.SectionList[0]->image[2], 0xEF);
    EXPECT_EQ(state.currentPass, 1);
}

TEST(LoadObjectFile, UnreadableOrEmptyFile) {
    VirtualDisk disk;
    disk.files["empty.obj"] = "";
    disk.files["nul.obj"] = std::string("\0HPROG  000000000003\nE\n", 23);
    disk.files["ctrlz.obj"] = "\r\x1AHPROG  000000000003\nE\n";
    for (const char* name : {"missing.obj", "empty.obj", "", "nul.obj", "ctrlz.obj"}) {
        RunState state;
        EXPECT_EQ(failureOf([&] { loadObjectFile(state, disk, name); }),
                  "Could not read from specified file.")
            << name;
        EXPECT_EQ(state.currentPass, 1);
        EXPECT_TRUE(state.SectionList.empty());
    }
}

TEST(ReadObjectFiles, LoadsEveryFileInOrderFromTheStartAddress) {
    VirtualDisk disk;
    disk.files["one.obj"] = "HONE   000000000010\nE\n";
    disk.files["two.obj"] = "HTWO   000000000200\nT0000000155\nE\n";
    RunState state;
    state.startAddress = 0x3000;
    state.nextSectionAddress = 0x7777; // set from the start address
    // ... until the first failure: the third file repeats the first.
    EXPECT_EQ(failureOf([&] {
                  readObjectFiles(state, disk, {"two.obj", "one.obj", "two.obj"});
              }),
              "Duplicate External Symbol TWO   ");
    ASSERT_EQ(state.SectionList.size(), 2U);
    EXPECT_EQ(state.SectionList[0]->name, "TWO   ");
    EXPECT_EQ(state.SectionList[0]->loadAddress, 0x3000);
    EXPECT_EQ(state.SectionList[1]->loadAddress, 0x3200);
    EXPECT_EQ(state.nextSectionAddress, 0x3210);
}

// An index as one line a section: its span, header line and each name by kind with its line.
std::vector<std::string> describe(const std::vector<IndexedSection>& sections) {
    std::vector<std::string> lines;
    for (const IndexedSection& section : sections) {
        std::string line = std::string(section.name.view()) + " " + std::to_string(section.begin) +
                           ".." + std::to_string(section.end) + " @" +
                           std::to_string(section.headerLine);
        for (std::size_t i = 0; i < section.names.size(); ++i) {
            line += i == section.references ? " | refers" : "";
            line += i == section.uses ? " | uses" : "";
            line += " " + std::string(section.names[i].name.view()) + ":" +
                    std::to_string(section.names[i].line);
        }
        lines.push_back(line);
    }
    return lines;
}

// Pass 1 indexes the input files' sections as it reads them, for the library step; the library
// step indexes a library from its text. Both must give the same index of the same text: the
// sections a DELETE skips too, the names as the files give them whatever CHANGE makes of them,
// refer entries whose number is given twice, refer records of bare names, modification records
// by number, by name and either, lines before the first header, CR LF and CR-only line ends,
// and text after a Ctrl-Z.
TEST(ReadObjectFiles, IndexTheInputSectionsAsTheLibrarySearchIndexesTheirText) {
    VirtualDisk disk;
    disk.files["a.obj"] = "\n"
                          "HMAIN  000000000020\n"
                          "DENTRY 000004OLD   000008\n"
                          "R02SQRT  02PRINT 03OLD   \n" // 02 given twice
                          "RCALC  ABS   \n"             // bare names: CA and 'S ' their numbers
                          "RDECODE \n"                  // DE its number
                          "M00000005+02\n"
                          "M00000005+CALC\n"
                          "M00000005+03X\n"   // 03 a number of the section: OLD
                          "M00000005+0AFAR\n" // 0A none: the name 0AFAR
                          "M00000006+DE\n"
                          "T00000003AABBCC\n"
                          "E000000\n"
                          "HGONE  000000000004\n"
                          "DGONEA 000000\n"
                          "R02ONLYGN\n"
                          "M00000001+02\n"
                          "E\n"
                          "HTAIL  000000000004\r\n"
                          "R02OLD   \r\n"
                          "M00000001-02\r\n"
                          "E"; // no line end
    disk.files["b.obj"] = "\r\n"
                          "HSECOND000000000008\r\n"
                          "DSQRT  000000\r\n"
                          "M00000003+OLD\r\n"
                          "E\r\n"
                          "HLAST  000000000002\rRNEVER \rM00000001+02\rE\r"
                          "\x1A"
                          "HJUNK  000000000002\n";
    for (const bool withCommands : {false, true}) {
        RunState state;
        state.indexInputs = true;
        state.keepInputIndex = true;
        LinkRequests commands;
        if (withCommands) {
            readLoaderCommands(state, "DELETE GONE\nDELETE LAST\nCHANGE OLD,NEW\n", "cmds",
                               commands);
            state.nameCommands = NameCommands(state, commands);
        }
        readObjectFiles(state, disk, {"a.obj", "b.obj"});
        EXPECT_EQ(state.SectionList.size(), withCommands ? 3U : 5U);
        std::vector<IndexedSection> fromText;
        for (const SourceFile& file : state.files) {
            for (IndexedSection& section : indexSections(objectText(file.bytes))) {
                fromText.push_back(std::move(section));
            }
        }
        ASSERT_EQ(fromText.size(), 5U);
        EXPECT_EQ(describe(state.inputIndex), describe(fromText)) << withCommands;
    }
    // A run that asks for no library step keeps no index.
    RunState plain;
    readObjectFiles(plain, disk, {"a.obj", "b.obj"});
    EXPECT_TRUE(plain.inputIndex.empty());
}

TEST(ReadObjectFiles, FilesAfterTheFirstThatFailsAreNotRead) {
    VirtualDisk disk;
    disk.files["one.obj"] = "HONE   000000000010\nE\n";
    disk.files["two.obj"] = "HTWO   000000000010\nE\n";
    disk.files["bad.obj"] = "HBAD   000000000010\nQ\n";
    for (const char* failing : {"missing.obj", "bad.obj"}) {
        RunState state;
        disk.reads.clear();
        EXPECT_NE(failureOf([&] {
                      readObjectFiles(state, disk, {"one.obj", failing, "two.obj"});
                  }),
                  "(none)");
        EXPECT_EQ(state.currentPass, 1);
        EXPECT_EQ(disk.reads, (std::vector<std::string>{"one.obj", failing}));
    }
}

// The text stops at the first Ctrl-Z or NUL: the records after it are never seen, the bytes kept
// end with the one that stopped it.
TEST(LoadObjectFile, TheTextEndsAtTheFirstCtrlZOrNul) {
    for (const char stop : {'\0', '\x1A'}) {
        VirtualDisk disk;
        disk.files["prog.obj"] =
            std::string("HPROG  000000000003\nE\n") + stop + "Q\nHMORE  0000000001\n";
        RunState state;
        loadObjectFile(state, disk, "prog.obj");
        EXPECT_EQ(state.SectionList.size(), 1U);
        EXPECT_EQ(state.files.at(0).bytes, std::string("HPROG  000000000003\nE\n") + stop);
    }
}

// The input limit holds for the files of a run together: each may hold what the ones before
// left, and the one that goes past it fails, with none of its records applied.
TEST(ReadObjectFiles, TheFilesTogetherMayHoldAtMostTheInputLimit) {
    const std::string header = "HONE   000000000010\nE\n";
    constexpr std::size_t limit = 100;
    const std::size_t rest = limit - header.size();
    VirtualDisk disk;
    disk.files["one.obj"] = header;
    disk.files["fits.obj"] = "HTWO   000000000010\nE\n" + std::string(rest - 22, '\n');
    disk.files["over.obj"] = "HTWO   000000000010\nE\n" + std::string(rest - 21, '\n');
    disk.files["small.obj"] = "HTHREE 000000000010\nE\n";
    {
        RunState state;
        readObjectFiles(state, disk, {"one.obj", "fits.obj"}, limit);
        EXPECT_EQ(state.SectionList.size(), 2U);
    }
    const struct {
        std::vector<std::string> files;
        std::vector<std::string> read;
        std::size_t sections;
    } cases[] = {{{"one.obj", "over.obj", "small.obj"}, {"one.obj", "over.obj"}, 1},
                 {{"one.obj", "fits.obj", "small.obj"}, {"one.obj", "fits.obj", "small.obj"}, 2}};
    for (const auto& c : cases) {
        RunState state;
        disk.reads.clear();
        EXPECT_EQ(failureOf([&] { readObjectFiles(state, disk, c.files, limit); }),
                  "Input Exceeds 256 MiB");
        EXPECT_EQ(state.currentPass, 1);
        EXPECT_EQ(disk.reads, c.read);
        EXPECT_EQ(state.SectionList.size(), c.sections);
    }
}

// The diagnostic's first line (place, severity, message) for a failure of pass 1.
std::string diagnosticOf(DiskInterface& disk, const std::vector<std::string>& files) {
    RunState state;
    try {
        readObjectFiles(state, disk, files);
    } catch (const Failure& failure) {
        const std::string text = formatDiagnostic(failure.diagnostic);
        return text.substr(0, text.find('\n'));
    }
    return "no failure";
}

TEST(ReadObjectFiles, EveryFailureIsPlacedOnItsFileLineAndColumn) {
    const struct {
        std::string text;
        std::string diagnostic;
    } cases[] = {
        {"HA     000000000003\r\n\r\nxyz\n", "b.obj:3:1: error: Unknown Record Type: no record "
                                             "begins with 'x'"},
        {"\nT00000001FF\n", "b.obj:2:1: error: Missing Header Record: a T record before the first "
                            "H record of its file"},
        {"HA     0000", "b.obj:1:12: error: Truncated Record: the header record ends before its "
                        "length (columns 14-19)"},
        {"HA     000000000010\nT00000003AABB\n",
         "b.obj:2:14: error: Truncated Record: the text record ends before byte 03 of its 03 "
         "(hex) bytes (columns 14-15)"},
        {"HA     000000000010\nDX     000001Y  ",
         "b.obj:2:17: error: Truncated Record: entry 2 of the define record, 'Y  ' from column "
         "14, ends before its address (columns 20-25)"},
        {"HA     000000000010\nT0003FF02AABB\n",
         "b.obj:2:12: error: Text Record Outside Control Section: byte 02 (hex) of the record "
         "goes to position 0400, outside the section's buffer of 0400 positions (0000-03FF)"},
        {"HA     000000000010\nDFIRST 000001\n",
         "b.obj:2:2: error: Duplicate External Symbol 'FIRST '"},
        {"HB     0000000FFFF1\n", "b.obj:1:14: error: Control Section Exceeds Memory 'B     ': its "
                                  "FFFF1 bytes would take addresses 00010..100000, outside memory "
                                  "00000..FFFFF"},
        {"", "b.obj: error: Could not read from specified file: empty file"},
        {"\r\r", "b.obj: error: Could not read from specified file: only CR characters"},
    };
    for (const auto& c : cases) {
        VirtualDisk disk;
        disk.files["a.obj"] = "HFIRST 000000000010\nE\n";
        disk.files["b.obj"] = c.text;
        EXPECT_EQ(diagnosticOf(disk, {"a.obj", "b.obj"}), c.diagnostic) << c.text;
    }
    VirtualDisk disk;
    EXPECT_EQ(diagnosticOf(disk, {"gone.obj"}),
              "gone.obj: error: Could not read from specified file: No such file or directory");
    // A disk that gives no reason still gets a sentence.
    class Silent final : public MemoryDisk {
        ReadResult readFile(const std::string& path, std::size_t limit) override {
            ReadResult read = MemoryDisk::readFile(path, limit);
            read.reason.clear();
            return read;
        }
    } silent;
    EXPECT_EQ(diagnosticOf(silent, {"gone.obj"}),
              "gone.obj: error: Could not read from specified file: it cannot be read");
}

// The note comes from what pass 1 read: each file is read once, and one that changes (or, as a
// pipe would, gives nothing) when read again changes nothing of what is reported.
TEST(ReadObjectFiles, ADuplicateNotesWhereTheNameWasFirstEntered) {
    struct Case {
        std::vector<std::string> files;
        const char* diagnostic;
    };
    const Case cases[] = {
        {{"a.obj", "b.obj"},
         "b.obj:2:2: error: Duplicate External Symbol 'TWO   '\n"
         "    2 | DTWO   000003\n"
         "      |  ^\n"
         "a.obj:4:14: note: 'TWO   ' was first entered here, as a defined symbol\n"
         "    4 | DONE   000001TWO   000002\n"
         "      |              ^\n"},
        // Within one file, and a section name entered again.
        {{"c.obj"},
         "c.obj:4:2: error: Duplicate External Symbol 'C     '\n"
         "    4 | HC     000000000004\n"
         "      |  ^\n"
         "c.obj:1:2: note: 'C     ' was first entered here, as a section name\n"
         "    1 | HC     000000000010\n"
         "      |  ^\n"},
    };
    for (const Case& c : cases) {
        VirtualDisk disk;
        disk.files["a.obj"] =
            "HA     000000000010\n\nT00000001FF\r\nDONE   000001TWO   000002\nE\n";
        disk.files["b.obj"] = "HB     000000000010\r\nDTWO   000003\r\n";
        disk.files["c.obj"] = "HC     000000000010\r\nE\r\n\nHC     000000000004\n";
        disk.changeAfterRead("HQ\nHQ\nHQ\nHQ\n");
        RunState state;
        try {
            readObjectFiles(state, disk, c.files);
            FAIL() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_EQ(formatDiagnostic(failure.diagnostic), c.diagnostic);
        }
        EXPECT_EQ(disk.reads, c.files);
    }
}

// Pass 1 returns every warning it found, in the order found, each on its record's line.
TEST(ReadObjectFiles, WarningsAreReturnedInTheOrderFound) {
    VirtualDisk disk;
    disk.files["w.obj"] =
        "HA     000000000010\nT0000000212G4\nM00000102?01\nHB     000000000001\nE\n";
    RunState state;
    readObjectFiles(state, disk, {"w.obj"});
    std::string lines;
    for (const Diagnostic& warning : state.warnings) {
        const std::string text = formatDiagnostic(warning);
        lines += text.substr(0, text.find('\n') + 1);
    }
    EXPECT_EQ(lines, "w.obj:2:12: warning: not a hex digit: the number ends before it\n"
                     "w.obj:3:10: warning: the sign is neither + nor -: the record subtracts\n"
                     "w.obj:1:1: warning: the section has no end record; the next one starts at "
                     "its address\n");
}

// An end record's address is warned when it lies outside its section: at the section's length
// and past it, not at its last byte, and never for 0 (no address), even in an empty section.
TEST(ReadObjectFiles, AnEndAddressAtOrPastTheSectionsLengthIsWarned) {
    struct Case {
        const char* header;
        const char* end;
        bool warned;
    };
    for (const Case& c :
         {Case{"HA     00000000000A", "E000009", false},
          Case{"HA     00000000000A", "E00000A", true},
          Case{"HA     00000000000A", "E00000B", true},
          Case{"HA     000000000000", "E000000", false},
          Case{"HA     000000000000", "E000001", true}, Case{"HA     00000000000A", "E", false}}) {
        VirtualDisk disk;
        disk.files["e.obj"] = std::string(c.header) + "\n" + c.end + "\n";
        RunState state;
        readObjectFiles(state, disk, {"e.obj"});
        const bool warned =
            std::any_of(state.warnings.begin(), state.warnings.end(), [](const Diagnostic& w) {
                return w.message.rfind(zendrel::message::endOutsideSection, 0) == 0;
            });
        EXPECT_EQ(warned, c.warned) << c.header << " " << c.end;
    }
}

// A warning given after later lines were read quotes its own record, also when that record and
// the lines after it held CRs inside them (each such line is closed up afresh).
TEST(ReadObjectFiles, AWarningGivenLaterQuotesItsOwnRecord) {
    VirtualDisk disk;
    disk.files["cr.obj"] = "HA  \r   000000000003\nT00000001\r01\nHB     000000000000\n"
                           "E00\r0000\nT000000\r00\nE\n";
    RunState state;
    readObjectFiles(state, disk, {"cr.obj"});
    // After the first line's note of a CR inside it: the section without an end record, then
    // the second end record with its note at the first.
    ASSERT_EQ(state.warnings.size(), 3U);
    EXPECT_EQ(state.warnings[0].message.rfind(zendrel::message::crInsideLine, 0), 0U);
    EXPECT_EQ(state.warnings[1].line, 1U);
    EXPECT_EQ(state.warnings[1].source, "HA     000000000003");
    ASSERT_EQ(state.warnings[2].notes.size(), 1U);
    EXPECT_EQ(state.warnings[2].notes[0].line, 4U);
    EXPECT_EQ(state.warnings[2].notes[0].source, "E000000");
}

// A header or first end record with a CR inside is quoted as it reads, CRs dropped, however many
// such lines come between it and the warning that quotes it.
TEST(ReadObjectFiles, WarningsQuoteEarlierLinesThatHadACrInside) {
    VirtualDisk disk;
    disk.files["w.obj"] = "HA  \r   000000000010\nE0\r0\nM\r00000102+A\nT0\r000000100\nE\n"
                          "HB     0000\r00000001\nT\r0000000100\n";
    RunState state;
    readObjectFiles(state, disk, {"w.obj"});
    ASSERT_EQ(state.warnings.size(), 3U); // the first: a CR inside the first line
    ASSERT_EQ(state.warnings[1].notes.size(), 1U);
    EXPECT_EQ(state.warnings[1].message, zendrel::message::secondEndRecord);
    EXPECT_EQ(state.warnings[1].notes[0].source, "E00");
    EXPECT_EQ(state.warnings[2].message, zendrel::message::noEndRecord);
    EXPECT_EQ(state.warnings[2].source, "HB     000000000001");
}

// A slip repeated in every section is kept only up to the run's most; the rest is only noted.
TEST(ReadObjectFiles, WarningsAreKeptUpToTheRunsMost) {
    for (const std::size_t sections : {RunState::maximumWarnings, RunState::maximumWarnings + 1}) {
        std::string text;
        for (std::size_t s = 0; s < sections; ++s) {
            text += recordLine('H', "S", hex(static_cast<std::uint32_t>(s), 5), "000000000000");
            text += "\n"; // and no end record
        }
        VirtualDisk disk;
        disk.files["many.obj"] = text;
        RunState state;
        readObjectFiles(state, disk, {"many.obj"});
        EXPECT_EQ(state.warnings.size(), RunState::maximumWarnings) << sections;
        EXPECT_EQ(state.warnings.leftOut(), sections - RunState::maximumWarnings) << sections;
        EXPECT_EQ(state.SectionList.size(), sections);
    }
}

// One record whose every entry has the same slip gives as many warnings as a run shows, and says
// that more were left out, holding no more than that while it is read.
TEST(ReadObjectFiles, OneRecordOfManySlipsGivesTheRunsMost) {
    std::string refer = "R";
    for (int entry = 0; entry < 5000; ++entry) {
        refer += "02ABCDEF";
    }
    VirtualDisk disk;
    disk.files["long.obj"] = "HLONG  000000000010\n" + refer + "\nE\n";
    RunState state;
    readObjectFiles(state, disk, {"long.obj"});
    ASSERT_EQ(state.warnings.size(), RunState::maximumWarnings);
    EXPECT_GT(state.warnings.leftOut(), 0U);
    EXPECT_EQ(state.warnings.back().column, 2U + 8U * RunState::maximumWarnings);
    EXPECT_EQ(state.SectionList[0]->references.size(), 2U); // 02 and the section's own 01
}

} // namespace
} // namespace zendrel
