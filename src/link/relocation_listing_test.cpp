#include "link/relocation_listing.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "objfile/object_reader.hpp"

namespace zendrel {
namespace {

// Pass 2 over `state`, each record applied kept as data and in the listing; then the listing as
// written for `fileNames`.
struct Linked {
    Linked(RunState& state, const std::vector<std::string>& fileNames) : listing(state) {
        linkSections(state, [&](const AppliedModification& record) {
            applied.push_back(record);
            listing.add(record);
        });
        std::ostringstream out;
        listing.write(out, state, fileNames);
        written = out.str();
    }
    std::vector<AppliedModification> applied;
    RelocationListing listing;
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
    const Linked linked(state, {"a.obj", "b.obj"});
    const std::vector<AppliedModification>& applied = linked.applied;
    ASSERT_EQ(applied.size(), 5U);
    EXPECT_EQ(applied[0].section, state.SectionList[0].get());
    EXPECT_EQ(applied[4].section, state.SectionList[1].get());
    const char* expected[] = {
        "PROGA  a.obj:6: 4001 05 +LISTA  4008: 00004 -> 0400C",
        "PROGA  a.obj:7: 4004 06 -LISTA  4008: FFFFF6 -> FFBFEE",
        "PROGA  a.obj:8: 4004 00 +PROGA  4000: (none) -> (none)",
        "PROGA  a.obj:10: 4010 14 +LISTA  4008: 00000000000000000001 -> 00000000000000004009",
        "PROGB  b.obj:3: 4020 06 +LISTA  4008: 000000 -> 004008",
    };
    std::string lines;
    for (std::size_t i = 0; i < applied.size(); ++i) {
        EXPECT_EQ(relocationLine(applied[i], i < 4 ? "a.obj" : "b.obj"), expected[i]);
        lines += std::string(expected[i]) + "\n";
    }
    EXPECT_EQ(linked.written, lines);
    EXPECT_EQ(applied[3].line, 10U);
}

// A file name too long for a line's buffer, and one that needs escaping, are written whole.
TEST(RelocationListing, LongAndUnprintableFileNames) {
    for (const std::string& name :
         {std::string(3000, 'f') + ".obj", std::string("a\x1B[2Jb.obj")}) {
        RunState state;
        state.startAddress = state.nextSectionAddress = 0x100;
        loadObjectText(state, "HPROG  000000000003\nR\nT00000003000000\nM00000006+01\nE\n", name);
        const Linked linked(state, {name});
        ASSERT_EQ(linked.applied.size(), 1U);
        EXPECT_EQ(linked.written, relocationLine(linked.applied[0], name) + "\n");
        EXPECT_EQ(linked.written.find('\x1B'), std::string::npos);
    }
}

// Values of more digits than the least are written whole.
TEST(RelocationListing, WideAddressesAndValuesAreWrittenWhole) {
    RunState state;
    state.startAddress = state.nextSectionAddress = 0xFFF00;
    loadObjectText(state, "HBIG   000000000010\nR\nT00000003000000\nM00000006+01\nE\n", "big.obj");
    EXPECT_EQ(Linked(state, {"big.obj"}).written,
              "BIG    big.obj:4: FFF00 06 +BIG    FFF00: 000000 -> 0FFF00\n");
}

} // namespace
} // namespace zendrel
