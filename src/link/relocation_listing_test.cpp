#include "link/relocation_listing.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "link/modification.hpp"
#include "objfile/object_reader.hpp"

namespace zendrel {
namespace {

// Pass 2 over `state`: each record applied, as its section's place, its line and its
// relocationLine for the name of its file, and the listing as written.
struct Linked {
    explicit Linked(RunState& state) {
        const AppliedRecords records = linkSections(state);
        records.forEach(state, [&](const AppliedModification& record) {
            sections.push_back(record.sectionIndex);
            lineNumbers.push_back(record.line);
            lines.push_back(relocationLine(record, state.files[record.section.file].name));
        });
        std::ostringstream out;
        writeRelocationListing(out, state, records);
        written = out.str();
    }
    std::vector<std::size_t> sections;
    std::vector<std::uint32_t> lineNumbers;
    std::vector<std::string> lines;
    std::string written;
};

// Each record applied, as its line and as the listing kept while pass 2 ran: the two give the
// same text, wide fields and fields of no half-byte included.
TEST(RelocationListing, ALineForEachRecordInTheOrderApplied) {
    RunState state;
    state.startAddress = state.nextSectionAddress = 0x4000;
    loadObjectText(state,
                   "HPROGA 000000000020\nDLISTA 000008\n\nR02LISTA \n"
                   "T0000000703100004FFFFF6\nM00000105+LISTA\nM00000406-02\r\n"
                   "M00000400+PROGA\nT0000100A00000000000000000001\nM00001014+02\nE\n",
                   "a.obj");
    loadObjectText(state, "HPROGB 000000000003\nRLISTA \nM00000006+LISTA\nE\n", "b.obj");
    const Linked linked(state);
    ASSERT_EQ(linked.lines.size(), 5U);
    EXPECT_EQ(linked.sections, (std::vector<std::size_t>{0, 0, 0, 0, 1}));
    const char* expected[] = {
        "PROGA  a.obj:6: 4001 05 +LISTA  4008: 00004 -> 0400C",
        "PROGA  a.obj:7: 4004 06 -LISTA  4008: FFFFF6 -> FFBFEE",
        "PROGA  a.obj:8: 4004 00 +PROGA  4000: (none) -> (none)",
        "PROGA  a.obj:10: 4010 14 +LISTA  4008: 00000000000000000001 -> 00000000000000004009",
        "PROGB  b.obj:3: 4020 06 +LISTA  4008: 000000 -> 004008",
    };
    std::string lines;
    for (std::size_t i = 0; i < linked.lines.size(); ++i) {
        EXPECT_EQ(linked.lines[i], expected[i]);
        lines += std::string(expected[i]) + "\n";
    }
    EXPECT_EQ(linked.written, lines);
    EXPECT_EQ(linked.lineNumbers, (std::vector<std::uint32_t>{6, 7, 8, 10, 3}));
}

// A file name too long for a line's buffer, and one that needs escaping, are written whole.
TEST(RelocationListing, LongAndUnprintableFileNames) {
    for (const std::string& name :
         {std::string(3000, 'f') + ".obj", std::string("a\x1B[2Jb.obj")}) {
        RunState state;
        state.startAddress = state.nextSectionAddress = 0x100;
        loadObjectText(state, "HPROG  000000000003\nR\nT00000003000000\nM00000006+01\nE\n", name);
        const Linked linked(state);
        ASSERT_EQ(linked.lines.size(), 1U);
        EXPECT_EQ(linked.written, linked.lines[0] + "\n");
        EXPECT_EQ(linked.written.find('\x1B'), std::string::npos);
    }
}

// Values of more digits than the least are written whole.
TEST(RelocationListing, WideAddressesAndValuesAreWrittenWhole) {
    RunState state;
    state.startAddress = state.nextSectionAddress = 0xFFF00;
    loadObjectText(state, "HBIG   000000000010\nR\nT00000003000000\nM00000006+01\nE\n", "big.obj");
    EXPECT_EQ(Linked(state).written,
              "BIG    big.obj:4: FFF00 06 +BIG    FFF00: 000000 -> 0FFF00\n");
}

} // namespace
} // namespace zendrel
