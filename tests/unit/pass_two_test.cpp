/*
 * Drives the second pass of the linker from small object texts and checks the bytes, messages and
 * report text that come out. Object text is loaded into a run state first, and the tests then hand
 * its section list and symbol table to the function under test. One group patches section bytes
 * through modification records, another packs sections into a memory image, and the rest compare
 * the load map, memory dump and closing lines with expected text. Each test builds its own state,
 * because applying modifications changes the section bytes in place.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "link/memory_image.hpp"
#include "link/modification.hpp"
#include "link/pass_two.hpp"
#include "objfile/object_reader.hpp"
#include "report/report_text.hpp"

namespace zendrel {
namespace {

// A run state loaded from object texts, ready for pass 2.
struct Loaded {
    explicit Loaded(std::string_view text, std::int32_t start = 0x1000) {
        // Both addresses must be set before loading, since sections and the symbols they define
        // get their addresses while the text is read.
        state.startAddress = state.nextSectionAddress = start;
        loadObjectText(state, text);
    }
    RunState state;
};

// Applies `record` to a section at address 0 whose bytes from position 0 are `bytes` and whose
// reference 02 names VALUE, defined with `value`. Returns the loaded bytes as hex after the record.
std::string patch(const std::string& bytes, const std::string& record, std::uint32_t value) {
    // The D record gives VALUE relative to its section. With the section at address 0, the
    // symbol's final address is exactly `value`. Six hex digits are the widest value the record
    // can carry.
    std::string text = "HMAIN  000000000040\nR02VALUE \nDVALUE " + formatHex(value, 6) + "\n";
    // The record's length field counts bytes, so eight hex characters give 04.
    text += "T000000" + formatHex(static_cast<std::uint32_t>(bytes.size() / 2), 2) + bytes + "\n";
    text += record + "\nE\n";
    Loaded loaded(text, 0);
    ControlSection& section = *loaded.state.SectionList.front();
    try {
        applyModifications(section, loaded.state.ExternalSymbolTable);
    } catch (const std::runtime_error& failure) {
        // A failure comes back as its message, so a case that throws shows up as a readable
        // mismatch and the remaining cases still run.
        return failure.what();
    }
    std::string result;
    // Reads back just the bytes the case supplied, not the whole 0x40-byte section.
    for (std::size_t i = 0; i < bytes.size() / 2; ++i) {
        result += formatHex(section.image[i], 2);
    }
    return result;
}

TEST(ApplyModifications, WholeAndHalfByteFields) {
    struct Case {
        const char* bytes;
        const char* record;
        std::uint32_t value;
        const char* expected;
    };
    // The record's count is in half-bytes. For "03100010" with M00000105-02, the field is the low
    // 20 bits of bytes 1 to 3, which is 0x00010. Subtracting 0x20C3 gives -0x20B3, or FDF4D in 20
    // bits, and the 1 above the field stays, hence 031FDF4D.
    const Case cases[] = {
        // Format-4 address field: the flags in the upper half of the first byte stay.
        {"03100000", "M00000105+02", 0x20C3, "031020C3"},
        {"03100010", "M00000105-02", 0x20C3, "031FDF4D"},
        {"000015", "M00000006+02", 0x1000, "001015"},
        {"000003", "M00000006-02", 0x20C3, "FFDF40"},
        // Odd counts keep the half-byte above the field; carries and borrows are dropped.
        {"1FFFFF", "M00000005+02", 0x1, "100000"},
        {"3F", "M00000001+02", 0x1, "30"},
        {"AFFF", "M00000003+02", 0x1, "A000"},
        {"5FFFFFFF", "M00000007+02", 0x1, "50000000"},
        {"05", "M00000002-02", 0x10, "F5"},
        // Only "+" adds.
        {"05", "M00000002 02", 0x1, "04"},
        {"05", "M00000002*02", 0x1, "04"},
        // Count 0 writes nothing; a count field beginning with a blank reads 0.
        {"05", "M00000000+02", 0x1, "05"},
        {"050505", "M000000 5+02", 0x1, "050505"},
        {"050505", "M0000005 +02", 0x1, "050506"},
        // Fields wider than 32 bits take the value sign-extended.
        {"0000000005", "M0000000A-02", 0x10, "FFFFFFFFF5"},
        {"A000000005", "M00000009-02", 0x10, "AFFFFFFFF5"},
        {"FFFFFFFFFF", "M0000000A+02", 0x1, "0000000000"},
        {"0000000000", "M0000000A-02", 0x1, "FFFFFFFFFF"},
        {"F000000000000001", "M0000000F+02", 0x123456, "F000000000123457"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(patch(c.bytes, c.record, c.value), c.expected) << c.bytes << " " << c.record;
    }
}

TEST(ApplyModifications, FailuresAndTheOrderOfTheirChecks) {
    struct Case {
        const char* record;
        const char* message;
    };
    // Several records break two rules at once, which fixes the order: record length, then
    // reference number, then symbol lookup, then bounds. M0003FF06+07 has both an unknown number
    // and a field running past the buffer, and the number is reported. With +02, which names MAIN,
    // the lookup succeeds and the bounds error appears.
    const Case cases[] = {
        {"M00000006+", "Truncated Record"},
        {"M", "Truncated Record"},
        {"M0000000", "Truncated Record"},
        {"M00000006+07", "Undefined Reference Number 07"},
        {"M00000006+ff", "Undefined Reference Number FF"},
        {"M0003FF06+07", "Undefined Reference Number 07"},
        {"M0003FF06+03", "Unresolved External Symbol NOSUCH"},
        {"M00000000+03", "Unresolved External Symbol NOSUCH"}, // count 0 still looks up
        {"M0003FF06+02", "Modification Record Outside Control Section"},
        {"MFFFFFF02+02", "Modification Record Outside Control Section"},
    };
    for (const Case& c : cases) {
        // Loading stays outside the try block, so the expected message can come only from applying
        // the records, even for the truncated ones.
        Loaded loaded(std::string("HMAIN  000000000040\nR02MAIN  03NOSUCH\n") + c.record + "\n");
        try {
            applyModifications(*loaded.state.SectionList.front(), loaded.state.ExternalSymbolTable);
            // This records a failure without leaving the loop, so the later records are still
            // checked.
            ADD_FAILURE() << c.record;
        } catch (const std::runtime_error& failure) {
            EXPECT_STREQ(failure.what(), c.message) << c.record;
        }
    }
    // In bounds at the very end of the buffer, and a count of 0 far outside it.
    Loaded fine("HMAIN  000000000040\nR\nM0003FD06+01\nMFFFFFF00+01\nM0000001+01\n");
    // Six half-bytes at 0x3FD end exactly at 0x400 and pass, while the same count at 0x3FF was
    // refused above. The limit is thus the section's byte buffer, not its declared length of 0x40.
    // The last record has eleven characters, one more than the ten-character record rejected as
    // truncated.
    EXPECT_NO_THROW(
        applyModifications(*fine.state.SectionList.front(), fine.state.ExternalSymbolTable));
}

TEST(ApplyModifications, LastMatchingReferenceAndOwnNameNumberOne) {
    // Number 01 given to another name is overridden by the section's own entry that follows it;
    // number 02 given twice resolves to the later name.
    Loaded loaded("HMAIN  000000000010\nR01OTHER 02FIRST 02SECOND\n"
                  "T00000006000000000000\nM00000006+01\nM00000306+02\nE\n"
                  "HOTHER 000000000000\nDFIRST 000001SECOND000002\nE\n");
    ControlSection& main = *loaded.state.SectionList.front();
    // Needs the whole text loaded first, because SECOND is defined by a section that comes after
    // MAIN. MAIN takes 0x10 bytes from 0x1000, so OTHER starts at 0x1010 and FIRST is 0x1011. A
    // last byte of 0x11 would mean the earlier name had won.
    applyModifications(main, loaded.state.ExternalSymbolTable);
    EXPECT_EQ(main.image[1], 0x10); // MAIN at 0x1000
    EXPECT_EQ(main.image[5], 0x12); // SECOND at 0x1012
    EXPECT_EQ(main.byteState[0], ByteState::Loaded);
}

TEST(ApplyModifications, ReservedBytesStayReservedWhenPatched) {
    Loaded loaded("HMAIN  000000000010\nR\nM00000406+01\n");
    ControlSection& main = *loaded.state.SectionList.front();
    // Adds 0x1000 to bytes 4 to 6, giving 00 10 00. The R record is empty, yet number 01 still
    // resolves to the section itself. Patching changes the value of a byte but not its state.
    applyModifications(main, loaded.state.ExternalSymbolTable);
    EXPECT_EQ(main.image[5], 0x10);
    EXPECT_EQ(main.byteState[5], ByteState::Reserved);
}

TEST(MemoryImage, PacksSectionsBackToBackFromTheStartAddress) {
    Loaded loaded("HONE   000000000014\nT0000000111\nT0000130122\n" // no end record
                  "HZERO  000000000000\nE\nHTWO   00000000000A\nT0000000133\nE\n",
                  0x4005);
    const auto image = buildMemoryImage(loaded.state.SectionList, 0x4005);
    // The end address is one past the last byte: 0x4005 + 0x14 = 0x4019, where TWO begins, and
    // 0x4019 + 0xA = 0x4023.
    EXPECT_EQ(image->endAddress, 0x4005 + 0x14 + 0xA);
    EXPECT_EQ(image->stateAt(0x4004), ByteState::Outside);
    EXPECT_EQ(image->byteAt(0x4005), 0x11);
    EXPECT_EQ(image->stateAt(0x4006), ByteState::Reserved);
    EXPECT_EQ(image->byteAt(0x4018), 0x22);
    EXPECT_EQ(image->byteAt(0x4019), 0x33); // TWO follows ONE directly; ZERO takes no address
    EXPECT_EQ(image->stateAt(0x4023), ByteState::Outside);
    // State queries accept addresses below and beyond memory and answer Outside instead of
    // failing.
    EXPECT_EQ(image->stateAt(-1), ByteState::Outside);
    EXPECT_EQ(image->stateAt(0x100000), ByteState::Outside);
}

TEST(MemoryImage, FillsMemoryToItsLastAddress) {
    Loaded loaded("HTOP   000000000010\nT00000F01EE\n", 0xFFFF0);
    const auto image = buildMemoryImage(loaded.state.SectionList, 0xFFFF0);
    // A section may end exactly at 0x100000: 0x10 bytes from 0xFFFF0 fill memory up to 0xFFFFF.
    EXPECT_EQ(image->endAddress, 0x100000);
    EXPECT_EQ(image->byteAt(0xFFFFF), 0xEE);
}

TEST(MemoryImage, RefusesSectionsThatWouldLeaveTheImage) {
    Loaded loaded("HPROG  000000000010\n", 0);
    // 0xFFFF8 + 0x10 is 0x100008, eight bytes past the end of memory. The start below would put
    // the first bytes at negative addresses.
    EXPECT_THROW(buildMemoryImage(loaded.state.SectionList, 0xFFFF8), std::runtime_error);
    EXPECT_THROW(buildMemoryImage(loaded.state.SectionList, -4), std::runtime_error);
}

TEST(LoadMap, MembershipIsByAddressWithStrictBounds) {
    // FIRST defines INSEC inside SECOND's block and EDGE exactly at SECOND's load address; ZERO
    // has an empty block; the last section lists everything above its load address.
    Loaded loaded("HFIRST 000000000010\nDATZERO000000MID   000008INSEC 000014EDGE  000010\nE\n"
                  "HSECOND000000000010\nDOWN2  000008\nE\n"
                  "HZERO  000000000000\nE\n"
                  "HLAST  000000000004\nDATLAST000000BEYOND012345\nE\n",
                  0x10000);
    std::string map;
    appendLoadMap(map, loaded.state.SectionList, loaded.state.ExternalSymbolTable);
    // EDGE equals SECOND's load address 10010, so it is neither below FIRST's end nor above
    // SECOND's start and is missing from the map. ATZERO and ATLAST drop out in the same way.
    // BEYOND is 10020 + 12345 = 22365. The closing rule has no line end, as the memory dump begins
    // with its own.
    EXPECT_EQ(map, "Section      Symbol      Address     Length\r\n"
                   "-------------------------------------------\r\n"
                   "FIRST                    10000        0010\r\n"
                   "             MID         10008\r\n"
                   "SECOND                   10010        0010\r\n"
                   "             INSEC       10014\r\n"
                   "             OWN2        10018\r\n"
                   "ZERO                     10020        0000\r\n"
                   "LAST                     10020        0004\r\n"
                   "             BEYOND      22365\r\n"
                   "-------------------------------------------");
}

TEST(LoadMap, EmptySectionList) {
    RunState state;
    std::string map;
    appendLoadMap(map, state.SectionList, state.ExternalSymbolTable);
    EXPECT_EQ(map, "Section      Symbol      Address     Length\r\n"
                   "-------------------------------------------\r\n"
                   "-------------------------------------------");
}

TEST(MemoryDump, RowsCoverTheLoadedRangeWithMargins) {
    Loaded loaded("HPROG  000000000003\nT0000000200FF\n", 0x4005);
    const auto image = buildMemoryImage(loaded.state.SectionList, 0x4005);
    std::string dump;
    appendMemoryDump(dump, *image, 0x4005);
    // The loaded range 4005 to 4007 lies in row 4000, and one full row is shown on either side. In
    // "xx00FF.." the byte at 4004 is outside the program, 4005 and 4006 were loaded, and 4007 was
    // reserved but never given a value.
    EXPECT_EQ(dump, "\r\n\r\nAddress      Contents\r\n-------------------------------\r\n"
                    "3FF0         xxxxxxxx  xxxxxxxx  xxxxxxxx  xxxxxxxx\r\n"
                    "4000         xxxxxxxx  xx00FF..  xxxxxxxx  xxxxxxxx\r\n"
                    "4010         xxxxxxxx  xxxxxxxx  xxxxxxxx  xxxxxxxx\r\n");
}

TEST(MemoryDump, AddressesOutsideMemoryShowAsOutside) {
    RunState state;
    const auto image = buildMemoryImage(state.SectionList, 5);
    std::string dump;
    appendMemoryDump(dump, *image, 5);
    // The row before 0 is -0x10, printed as an unsigned 32-bit number.
    EXPECT_NE(dump.find("\r\nFFFFFFF0         xxxxxxxx"), std::string::npos);
    // With no sections to place, even a start far beyond memory is accepted. The row after
    // 7FFFFFF0 must print as 80000000, past the largest signed 32-bit value.
    const auto top = buildMemoryImage(state.SectionList, 0x7FFFFFFF);
    // The dump function appends, so the text is emptied to let the searches below see the second
    // dump alone.
    dump.clear();
    appendMemoryDump(dump, *top, 0x7FFFFFFF);
    EXPECT_NE(dump.find("\r\n7FFFFFE0 "), std::string::npos);
    EXPECT_NE(dump.find("\r\n80000000         xxxxxxxx"), std::string::npos);
}

TEST(ClosingLines, WideAddressesInFull) {
    std::string text;
    // Addresses longer than four digits must not be cut to the width of the usual ones.
    appendClosingLines(text, 0x4000, 0x123456);
    EXPECT_EQ(text, "\r\n\r\nProgram loaded at address: 4000\r\n"
                    "First executable instruction at: 123456\r\n\r\n");
}

} // namespace
} // namespace zendrel
