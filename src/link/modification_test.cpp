#include "link/modification.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "link/memory_image.hpp"
#include "objfile/object_reader.hpp"
#include "random_text.hpp"
#include "test_helpers.hpp"

namespace zendrel {
namespace {

using testing::failureOf;
using testing::headerLine;
using testing::hex;
using testing::PlainSection;
using testing::Random;
using testing::recordLine;
using testing::storeRandomText;

// A run state after pass 1 over `text`, started at `start`.
struct Loaded {
    explicit Loaded(const std::string& text, std::int32_t start = 0x1000) {
        state.startAddress = state.nextSectionAddress = start;
        loadObjectText(state, text);
    }
    ControlSection& first() { return *state.SectionList.front(); }
    // The first section's records applied, read from the text they came from.
    void applyFirst() {
        AppliedRecords applied;
        applyModifications(first(), state.ExternalSymbolTable,
                           objectText(state.files.front().bytes), applied);
    }
    RunState state;
};

// Modification records kept as a text of their own lines, for a section made without a file.
struct RecordText {
    void store(ControlSection& section, const std::string& line) {
        storeModification(section, line, static_cast<std::uint32_t>(text.size()));
        text += line;
        text += '\n';
    }
    void apply(ControlSection& section, const SymbolTable& table) const {
        AppliedRecords applied;
        applyModifications(section, table, text, applied);
    }
    std::string text;
};

// The bytes of the section's first `count` positions, in hex.
std::string bytesOf(const ControlSection& section, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += hex(section.image[i], 2);
    }
    return text;
}

// Applies `record` to a section at address 0 whose bytes from position 0 are `bytes` and whose
// reference 02 names VALUE, defined with `value`. Gives the bytes after the record, or the
// failure.
std::string patch(const std::string& bytes, const std::string& record, std::uint32_t value) {
    const auto count = static_cast<std::uint32_t>(bytes.size() / 2);
    Loaded loaded("HMAIN  000000000040\nR02VALUE \nDVALUE " + hex(value, 6) + "\nT000000" +
                      hex(count, 2) + bytes + "\n" + record + "\nE\n",
                  0);
    const std::string failure = failureOf([&] { loaded.applyFirst(); });
    return failure != "(none)" ? failure : bytesOf(loaded.first(), count);
}

TEST(ApplyModifications, WholeAndHalfByteFields) {
    const struct {
        const char* bytes;
        const char* record;
        std::uint32_t value;
        const char* expected;
    } cases[] = {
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
        {"FFFFFFFF", "M00000008+02", 0x1, "00000000"},
        {"05", "M00000002-02", 0x10, "F5"},
        // Only "+" adds.
        {"05", "M00000002 02", 0x1, "04"},
        {"05", "M00000002*02", 0x1, "04"},
        // Count 0 writes nothing; a count field beginning with a blank reads 0.
        {"05", "M00000000+02", 0x1, "05"},
        {"050505", "M000000 5+02", 0x1, "050505"},
        {"050505", "M0000005 +02", 0x1, "050506"},
        // Fields wider than 32 bits: a positive value has zeros above its 32 bits.
        {"0000000005", "M0000000A-02", 0x10, "FFFFFFFFF5"},
        {"A000000005", "M00000009-02", 0x10, "AFFFFFFFF5"},
        {"FFFFFFFFFF", "M0000000A+02", 0x1, "0000000000"},
        {"0000000000", "M0000000A-02", 0x1, "FFFFFFFFFF"},
        {"F000000000000001", "M0000000F+02", 0x123456, "F000000000123457"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(patch(c.bytes, c.record, c.value), c.expected) << c.bytes << " " << c.record;
    }
}

// A symbol with a negative value, reached the way a program reaches one: a section of 1 MiB with
// 2048 end records moves the next load address to 2^31, which wraps to the lowest 32-bit value;
// a section of length 0 there defines SYM, at 80000010. Fields of 10 half-bytes take it
// sign-extended, with FF above its 32 bits.
TEST(ApplyModifications, NegativeValueIsSignExtendedInAWideField) {
    std::string text = "HBIG   000000100000\nR02SYM   \nT0000000F000000000500000000050000000005\n"
                       "M0000000A+02\nM0000050A-02\nM00000A09+02\n";
    for (int i = 0; i < 2048; ++i) {
        text += "E\n";
    }
    text += "HNEG   000000000000\nDSYM   000010\nE\n";
    Loaded loaded(text, 0);
    ASSERT_EQ(loaded.state.ExternalSymbolTable.findLast("SYM   ")->value,
              static_cast<std::int32_t>(0x80000010U));
    linkSections(loaded.state);
    // 0000000005 + FF80000010; 0000000005 - FF80000010; 9 half-bytes: the top one kept.
    EXPECT_EQ(bytesOf(loaded.first(), 15), "FF80000015"
                                           "007FFFFFF5"
                                           "0F80000015");
}

TEST(ApplyModifications, FailuresAndTheOrderOfTheirChecks) {
    const struct {
        const char* record;
        const char* message;
    } cases[] = {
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
    for (const auto& c : cases) {
        Loaded loaded(std::string("HMAIN  000000000040\nR02MAIN  03NOSUCH\n") + c.record + "\n");
        EXPECT_EQ(failureOf([&] { loaded.applyFirst(); }), c.message) << c.record;
    }
    // In bounds at the very end of the buffer, and a count of 0 far outside it.
    Loaded fine("HMAIN  000000000040\nR\nM0003FD06+01\nMFFFFFF00+01\nM0000001+01\n");
    EXPECT_NO_THROW(fine.applyFirst());
}

// Section MAIN at 1000 with a word at 0 and a format-4 instruction at 3, references 02 (VALUE)
// and AC (ALPHA) given by `refer`, and the symbols VALUE, ALPHA, ACCUM and ADDR defined at 1010,
// 1020, 1030 and 1040. Gives the six bytes after `record`, or the failure.
std::string patchNamed(const std::string& record, const std::string& refer = "R02VALUE ACALPHA") {
    Loaded loaded("HMAIN  000000000010\nDVALUE 000010ALPHA 000020ACCUM 000030ADDR  000040\n" +
                  refer + "\nT0000000600000003100000\n" + record + "\n");
    const std::string failure = failureOf([&] { loaded.applyFirst(); });
    return failure != "(none)" ? failure : bytesOf(loaded.first(), 7);
}

TEST(ApplyModifications, SymbolsByNameOrByNumber) {
    const struct {
        const char* record;
        const char* expected;
    } cases[] = {
        {"M00000006+VALUE", "00101003100000"},
        {"M00000006+VALUE ", "00101003100000"}, // padded or not, the same name
        {"M00000006+VALUE 02", "00101003100000"},
        {"M00000006-VALUE", "FFEFF003100000"},
        {"M00000405+VALUE", "00000003101010"}, // the flags above a format-4 field stay
        {"M00000006+MAIN", "00100003100000"},  // a section's own name: its load address
        {"M00000006+02", "00101003100000"},
        // Columns 11-12 that are two hex digits: the number when it is a reference number.
        {"M00000006+AC", "00102003100000"},
        {"M00000006+ACCUM", "00102003100000"},
        {"M00000006+ADDR", "00104003100000"},              // AD is none: the name
        {"M00000006+AD", "Undefined Reference Number AD"}, // 12 characters: the number alone
        {"M00000006+NOSUCH", "Unresolved External Symbol NOSUCH"},
        {"M00000006+NOSUC", "Unresolved External Symbol NOSUC "},
        {"M00000006+value", "Unresolved External Symbol value "},  // case counts
        {"M00000000+NOSUCH", "Unresolved External Symbol NOSUCH"}, // count 0 still looks up
        // The checks in their order: truncated line, symbol, field bounds.
        {"M0003FF06+NOSUCH", "Unresolved External Symbol NOSUCH"},
        {"M0003FF06+VALUE", "Modification Record Outside Control Section"},
        {"M0003FF06+ACCUM", "Modification Record Outside Control Section"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(patchNamed(c.record), c.expected) << c.record;
    }
    // Without a refer record, or with one of bare names, the name form needs no reference entry.
    EXPECT_EQ(patchNamed("M00000006+ACCUM", "T00000000"), "00103003100000");
    EXPECT_EQ(patchNamed("M00000006+ADDR", "RVALUE ALPHA ACCUM"), "00104003100000");
    EXPECT_EQ(patchNamed("M00000006+01", "T00000000"), "Undefined Reference Number 01");
}

// Each record that may be in the name form takes its own name, whatever the forms around it.
TEST(ApplyModifications, MixedFormsInOneSection) {
    Loaded loaded("HMAIN  000000000020\nDVALUE 000010ALPHA 000020ACCUM 000030ADDR  000040\n"
                  "R02VALUE ACALPHA\nT000000120000000000000000000000000000000000000000\n"
                  "M00000006+02\nM00000306+ACCUM\nM00000606+ADDR\nM00000906+01\n"
                  "M00000C06+MAIN\nM00000F06+ALPHA\n");
    loaded.applyFirst();
    EXPECT_EQ(bytesOf(loaded.first(), 18), "001010001020001040001000001000001020");
}

TEST(ApplyModifications, RecordsBeforeAFailureAreApplied) {
    Loaded loaded("HMAIN  000000000010\nR\nT00000003000000\nM00000006+01\nM00000006+05\n"
                  "M00000006+01\n");
    EXPECT_EQ(failureOf([&] { loaded.applyFirst(); }), "Undefined Reference Number 05");
    EXPECT_EQ(bytesOf(loaded.first(), 3), "001000");
}

TEST(ApplyModifications, LastMatchingReferenceAndOwnNameNumberOne) {
    // Number 01 given to another name is overridden by the section's own entry that follows it;
    // number 02 given twice resolves to the later name.
    Loaded loaded("HMAIN  000000000010\nR01OTHER 02FIRST 02SECOND\n"
                  "T00000006000000000000\nM00000006+01\nM00000306+02\nE\n"
                  "HOTHER 000000000000\nDFIRST 000001SECOND000002\nE\n");
    loaded.applyFirst();
    EXPECT_EQ(bytesOf(loaded.first(), 6), "001000001012");
}

TEST(ApplyModifications, ReservedBytesStayReservedWhenPatched) {
    Loaded loaded("HMAIN  000000000010\nR\nT0000000112\nM00000006+01\n");
    loaded.applyFirst();
    EXPECT_EQ(bytesOf(loaded.first(), 3), "121000");
    EXPECT_EQ(loaded.first().byteState[0], ByteState::Loaded);
    EXPECT_EQ(loaded.first().byteState[1], ByteState::Reserved);
    EXPECT_EQ(loaded.first().byteState[2], ByteState::Reserved);
}

TEST(LinkSections, PatchesEverySectionWithTheSymbolsOfAll) {
    // FIRST refers to a symbol that SECOND defines later in the list.
    Loaded loaded("HFIRST 000000000003\nR02LATER \nT00000003000010\nM00000006+02\nE\n"
                  "HSECOND000000000003\nDLATER 000002\nR\nM00000006-01\nE\n");
    linkSections(loaded.state);
    EXPECT_EQ(loaded.state.currentPass, 2);
    EXPECT_EQ(bytesOf(*loaded.state.SectionList[0], 3), "001015");
    EXPECT_EQ(bytesOf(*loaded.state.SectionList[1], 3), "FFEFFD");
}

// Bytes past the length never reach the image but carry into a field that runs past the length,
// also after an earlier field has changed them; once its section is linked they are forgotten.
TEST(LinkSections, BytesPastTheLengthCarryThenAreForgotten) {
    const struct {
        const char* records;
        const char* bytes; // the section's two bytes after linking
    } cases[] = {
        {"T00000202FFFF\nM00000008+01\n", "0001"},               // 0000FFFF + 00001000
        {"T00000202F000\nM00000008+01\n", "0001"},               // 0000F000 + 00001000
        {"T00000202F000\nM00000204+01\nM00000008+01\n", "0000"}, // F000 + 1000 first
        {"T0000020100\nM00000008-01\n", "FFFF"},                 // 00000000 - 00001000
        {"M00000204-01\nM00000008+01\n", "0001"},                // written by a field only
    };
    for (const auto& c : cases) {
        Loaded loaded(std::string("HMAIN  000000000002\nR\n") + c.records + "E\n", 0x1000);
        linkSections(loaded.state);
        EXPECT_EQ(bytesOf(loaded.first(), 2), c.bytes) << c.records;
        EXPECT_EQ(loaded.first().image.writtenPastLength(), 0U) << c.records;
        EXPECT_EQ(loaded.first().image[2], 0) << c.records;
    }
}

TEST(LinkSections, FailureInALaterSectionAfterEarlierOnesWerePatched) {
    Loaded loaded("HFIRST 000000000003\nR\nT00000003000010\nM00000006+01\nE\n"
                  "HSECOND000000000003\nR02NOSUCH\nM00000006+02\nE\n");
    EXPECT_EQ(failureOf([&] { linkSections(loaded.state); }), "Unresolved External Symbol NOSUCH");
    EXPECT_EQ(loaded.state.currentPass, 2);
    EXPECT_EQ(bytesOf(loaded.first(), 3), "001010");
}

// A field that ends just past a section's buffer of max(1024, length) positions fails; one that
// ends at its last position does not.
TEST(ApplyModifications, FieldsJustPastTheBufferStillFail) {
    for (const std::uint32_t length : {0x10U, 0x400U, 0x401U, 0x9A3U}) {
        const auto last = static_cast<std::uint32_t>(std::max<std::size_t>(1024, length) - 1);
        SymbolTable table;
        ControlSection section(table, 0, headerLine("EDGE", length));
        addReferences(section, "R", 0, NameCommands());
        RecordText records;
        records.store(section, recordLine('M', hex(last - 2, 6), "06+01"));
        EXPECT_NO_THROW(records.apply(section, table)) << length;
        records.store(section, recordLine('M', hex(last - 1, 6), "06+01"));
        EXPECT_EQ(failureOf([&] { records.apply(section, table); }),
                  "Modification Record Outside Control Section")
            << length;
    }
}

// One modification record by 32-bit arithmetic (half-byte counts up to 8) on a plain array.
void plainModify(std::vector<std::uint8_t>& image, std::uint32_t address, std::uint32_t halfBytes,
                 bool add, std::int32_t value) {
    const std::uint32_t bytes = (halfBytes + 1) / 2;
    std::uint32_t current = 0;
    for (std::uint32_t i = 0; i < bytes; ++i) {
        current = (current << 8U) | image[address + i];
    }
    const std::uint32_t saved = halfBytes % 2 == 1 ? (current >> (4 * halfBytes)) & 0xFU : 0;
    std::uint32_t result = add ? current + static_cast<std::uint32_t>(value)
                               : current - static_cast<std::uint32_t>(value);
    if (halfBytes % 2 == 1) {
        const std::uint32_t mask = (std::uint32_t{1} << (4 * halfBytes)) - 1;
        result = (result & mask) | (saved << (4 * halfBytes));
    }
    for (std::uint32_t i = 0; i < bytes; ++i) {
        image[address + bytes - 1 - i] = static_cast<std::uint8_t>(result >> (8 * i));
    }
}

// The section buffers hold only what has been written; patched, and then copied into the memory
// image, they must give what plain arrays of max(1024, length) positions give: text records
// anywhere, beyond the length too, then modification records anywhere a field fits.
TEST(SectionBuffers, PatchedAndCopiedAsPlainArraysOfTheirFullSize) {
    constexpr std::int32_t load = 0x2000;
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        Random random(seed);
        const std::uint32_t length =
            random.chance(4) ? 1024 + random.below(2048) : random.below(1024);
        const std::size_t positions = std::max<std::size_t>(1024, length);
        const auto size = static_cast<std::uint32_t>(positions);
        std::vector<std::unique_ptr<ControlSection>> sections;
        SymbolTable table;
        sections.push_back(
            std::make_unique<ControlSection>(table, load, headerLine("SECT", length)));
        ControlSection& section = *sections.front();
        table.append({"VALUE ", load + 0x10});
        addReferences(section, "R02VALUE ", 0, NameCommands());
        PlainSection plain = storeRandomText(random, section);
        RecordText records;
        const int changes = random.between(0, 20);
        for (int m = 0; m < changes; ++m) {
            const std::uint32_t halfBytes = random.below(9);
            const std::uint32_t bytes = (halfBytes + 1) / 2;
            const std::uint32_t address =
                random.chance(4) ? size - random.below(8) : random.below(size);
            if (address + bytes > positions) {
                continue;
            }
            const bool add = !random.chance(3);
            const std::uint32_t number = random.chance(2) ? 1 : 2;
            records.store(section, recordLine('M', hex(address, 6), hex(halfBytes, 2),
                                              add ? "+" : "-", hex(number, 2)));
            plainModify(plain.image, address, halfBytes, add, number == 1 ? load : load + 0x10);
        }
        records.apply(section, table);
        ASSERT_EQ(section.image.storedSize(), length);
        for (std::size_t i = 0; i < positions; ++i) {
            ASSERT_EQ(section.image[i], plain.image[i]) << seed << " at " << i;
            ASSERT_EQ(section.byteState[i], i < length ? plain.state[i] : ByteState::Reserved)
                << seed << " at " << i;
        }

        const auto image = buildMemoryImage(sections, load);
        for (std::int64_t a = load - 8; a < load + static_cast<std::int64_t>(length) + 8; ++a) {
            const std::int64_t at = a - load;
            const bool inside = at >= 0 && at < static_cast<std::int64_t>(length);
            const auto i = static_cast<std::size_t>(at);
            ASSERT_EQ(image->stateAt(a), inside ? plain.state[i] : ByteState::Outside) << seed;
            ASSERT_EQ(image->byteAt(a), inside ? plain.image[i] : 0) << seed;
        }
    }
}

} // namespace
} // namespace zendrel
