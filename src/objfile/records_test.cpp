#include "objfile/records.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/hex_field.hpp"
#include "test_helpers.hpp"

namespace zendrel {
namespace {

using testing::failureOf;
using testing::hex;
using testing::Random;

TEST(HeaderRecord, NameAndLength) {
    const struct {
        const char* line;
        const char* name;
        std::int32_t length;
    } cases[] = {
        {"HPROG  000000000014", "PROG  ", 0x14},
        {"HPROG  123456000014 more", "PROG  ", 0x14}, // the start address is not read
        {"Hab cdeFFFFFFffffff", "ab cde", 0xFFFFFF},
        {"HPROG  0000005", "PROG  ", 5}, // a length of one digit
        {"HPROG  000000 00010", "PROG  ", 0},
    };
    for (const auto& c : cases) {
        const HeaderRecord record = readHeaderRecord(c.line);
        EXPECT_EQ(record.name, c.name) << c.line;
        EXPECT_EQ(record.length, c.length) << c.line;
    }
    for (const char* line : {"H", "HPROG", "HPROG  000000"}) {
        EXPECT_EQ(failureOf([&] { (void)readHeaderRecord(line); }), "Truncated Record") << line;
    }
}

using Entries = std::vector<std::pair<std::string, std::int64_t>>;

TEST(DefineRecord, EntriesOfTwelveColumns) {
    const struct {
        std::string line;
        Entries entries;
        bool truncated;
    } cases[] = {
        {"D", {}, false},
        {"DSYMA  000001SYMB  00000C", {{"SYMA  ", 1}, {"SYMB  ", 0xC}}, false},
        {"DSYMA  1", {{"SYMA  ", 1}}, false},           // an address of one digit
        {"DSYMA   00001", {{"SYMA  ", 0}}, false},      // an address beginning with a blank
        {"DSYMA  00000AX", {{"SYMA  ", 0xA}}, true},    // the next name cut short
        {"DSYMA  000001SYMB  ", {{"SYMA  ", 1}}, true}, // a whole name, but no address
        {"DSYMA  ", {}, true},
        {"DSYM", {}, true},
        // Blanks after the last whole entry, any number of them, are no entry.
        {"DSYMA  000001 ", {{"SYMA  ", 1}}, false},
        {"DSYMA  000001" + std::string(13, ' '), {{"SYMA  ", 1}}, false},
        {"D   ", {}, false},
        {"DSYMA  000001 X", {{"SYMA  ", 1}}, true}, // a tail that is not only blanks
        {"DSYMA        ", {{"SYMA  ", 0}}, false},  // a blank address is still an address
        {"D      000001", {{"      ", 1}}, false},  // and a blank name a name
    };
    for (const auto& c : cases) {
        const DefineRecord record = readDefineRecord(c.line);
        Entries entries;
        for (const DefineEntry& entry : record.entries) {
            entries.emplace_back(entry.name, entry.address);
        }
        EXPECT_EQ(entries, c.entries) << c.line;
        EXPECT_EQ(record.truncated, c.truncated) << c.line;
    }
}

TEST(ReferRecord, EntriesOfEightColumns) {
    const struct {
        const char* line;
        Entries entries;
    } cases[] = {
        {"R", {}},
        {"R02TABLE 03BUF   ", {{"TABLE ", 2}, {"BUF   ", 3}}},
        {"R02TABLE 03BUF", {{"TABLE ", 2}, {"BUF   ", 3}}}, // filled with blanks
        {"R0ATAB", {{"TAB   ", 0xA}}},
        {"RffX", {{"X     ", 0xFF}}},
        {"RG1X", {{"X     ", 0}}}, // a number that is no hex digit reads 0
        {"R 2X", {{"X     ", 0}}},
        {"R02TABLE 031", {{"TABLE ", 2}, {"1     ", 3}}},
        // A name cut short to nothing is six blanks.
        {"R02", {{"      ", 2}}},
        {"R02TABLE 03", {{"TABLE ", 2}, {"      ", 3}}},
        {"R02TABLE 0", {{"TABLE ", 2}, {"      ", 0}}},
        // Refer records of bare names read as entries no name-form record uses, whatever their
        // length.
        {"RLISTB ENDB  LISTC ENDC  ", {{"STB EN", 0}, {"  LIST", 0xDB}, {"ENDC  ", 0xC}}},
        {"RSUMTABTABLE COUNT ", {{"MTABTA", 0}, {"E COUN", 0xB}, {"      ", 0}}},
        {"RSUMTABTABLE COUNT", {{"MTABTA", 0}, {"E COUN", 0xB}, {"      ", 0}}},
    };
    for (const auto& c : cases) {
        const ReferRecord record = readReferRecord(c.line);
        Entries entries;
        for (const SymbolEntry& entry : record.entries) {
            entries.emplace_back(entry.name.view(), entry.value);
        }
        EXPECT_EQ(entries, c.entries) << c.line;
    }
}

TEST(TextRecord, StartCountAndBytes) {
    const struct {
        const char* line;
        std::uint32_t start;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"T00001E03AABBcc", 0x1E, {0xAA, 0xBB, 0xCC}},
        {"T0000000", 0, {}}, // a count of one digit
        {"T00000800", 8, {}},
        {"T00000802414", 8, {0x41, 0x04}},      // the last pair has one digit
        {"T0000000211223344", 0, {0x11, 0x22}}, // characters past the last pair are not read
        {"T0000001G1A", 0, {0x1A}},             // the count ends at a character that is no digit
        {"T00000003 1G21F", 0, {0x00, 0x00, 0x1F}}, // a pair that begins with no digit reads 0
        {"T000000022G1F", 0, {0x02, 0x1F}},         // a digit then another character: one digit
        {"T 000000", 0, {}},
    };
    for (const auto& c : cases) {
        const TextRecord record = readTextRecord(c.line);
        EXPECT_EQ(record.start, c.start) << c.line;
        EXPECT_EQ(
            std::vector<std::uint8_t>(record.bytes.begin(), record.bytes.begin() + record.count),
            c.bytes)
            << c.line;
    }
}

TEST(TextRecord, LinesEndingBeforeTheCountOrTheLastPairAreTruncated) {
    for (const char* line : {"T", "T000000", "T00000001", "T00000002AA", "T000000FFAABB"}) {
        EXPECT_EQ(failureOf([&] { (void)readTextRecord(line); }), "Truncated Record") << line;
    }
}

TEST(TextRecord, AFullRecordOf255Bytes) {
    std::string line = "T000000FF";
    for (int i = 0; i < 255; ++i) {
        line += hex(static_cast<std::uint32_t>(i), 2);
    }
    const TextRecord record = readTextRecord(line);
    ASSERT_EQ(record.count, 255U);
    EXPECT_EQ(record.bytes[0], 0);
    EXPECT_EQ(record.bytes[254], 254);
}

// Each byte pair is a two-column field of its own: random pairs of mostly hex digits, now and
// then a character just outside their ranges or with the high bit set, sometimes a last pair cut
// short by the end of the line.
TEST(TextRecord, EveryPairFollowsTheFieldRule) {
    static const char digits[] = "0123456789ABCDEFabcdef";
    static const char others[] = "Ggx -+/:@`\x80\xB0\xC1\xE6\xFF";
    for (std::uint32_t seed = 1; seed <= 600; ++seed) {
        Random random(seed);
        const std::uint32_t count = 1 + random.below(30);
        std::string line = "T000010" + hex(count, 2);
        for (std::uint32_t i = 0; i < 2 * count; ++i) {
            line += random.chance(12) ? others[random.below(sizeof others - 1)]
                                      : digits[random.below(sizeof digits - 1)];
        }
        if (random.chance(3)) {
            line.pop_back();
        }
        const TextRecord record = readTextRecord(line);
        ASSERT_EQ(record.count, count) << line;
        for (std::uint32_t i = 0; i < count; ++i) {
            ASSERT_EQ(record.bytes[i], readHexField(line, 10 + 2 * i, 2)) << line << " pair " << i;
        }
    }
}

TEST(ModificationRecord, FieldsAsReadFromTheLine) {
    constexpr auto number = ModificationForm::Number;
    constexpr auto truncated = ModificationForm::Truncated;
    const struct {
        const char* line;
        ModificationRecord record;
    } cases[] = {
        {"M00000105+01", {0x000001, 0x05, 0x01, true, number}},
        {"Mfffffe0a+0b", {0xFFFFFE, 0x0A, 0x0B, true, number}},
        {"M00000105 02", {0x000001, 0x05, 0x02, false, number}}, // anything but "+" subtracts
        {"M0010G005+1x", {0x000010, 0x05, 0x01, true, number}},  // fields end at a non-hex digit
        {"M 0001005+02", {0, 0x05, 0x02, true, number}},         // a field that begins with a blank
        {"M00000105+0", {0x000001, 0x05, 0x00, true, number}},   // 11 characters: one digit
        {"M00000105+LI", {0x000001, 0x05, 0x00, true, number}},  // 12 characters: a number
        {"M00000105+02   ", {0x000001, 0x05, 0x02, true, number}}, // trailing blanks aside
        {"M00000105+", {0, 0, 0, false, truncated}},               // too short for pass 2
        {"M", {0, 0, 0, false, truncated}},
    };
    for (const auto& c : cases) {
        const ModificationLine read = readModificationRecord(c.line);
        EXPECT_EQ(read.record, c.record) << c.line;
        EXPECT_EQ(read.name, "") << c.line;
    }
}

// Past column 12 (trailing blanks aside) columns 11-16 may name the symbol: always when columns
// 11-12 are not two hex digits, and otherwise when pass 2 finds no reference entry of that number.
TEST(ModificationRecord, TheNameOfColumnsElevenToSixteen) {
    constexpr auto name = ModificationForm::Name;
    constexpr auto either = ModificationForm::NumberOrName;
    const struct {
        const char* line;
        ModificationRecord record;
        const char* name;
    } cases[] = {
        {"M00002405+LISTB", {0x24, 0x05, 0x00, true, name}, "LISTB "}, // blanks added
        {"M00002405+LISTB ", {0x24, 0x05, 0x00, true, name}, "LISTB "},
        {"M00005706-ENDC  ", {0x57, 0x06, 0x0E, false, name}, "ENDC  "}, // E then N: one digit
        {"M00000006+TABLEAU", {0, 0x06, 0x00, true, name}, "TABLEA"},    // nothing after column 16
        {"M00000006+LISTB 02", {0, 0x06, 0x00, true, name}, "LISTB "},
        {"M00000006+AXC", {0, 0x06, 0x0A, true, name}, "AXC   "}, // one hex digit: a name
        {"M00000006+ 2X", {0, 0x06, 0x00, true, name}, " 2X   "},
        {"M00001206+DATA", {0x12, 0x06, 0xDA, true, either}, "DATA  "},
        {"M0A1B2C06-FF and more", {0x0A1B2C, 0x06, 0xFF, false, either}, "FF and"},
        {"M00000006+02  x", {0, 0x06, 0x02, true, either}, "02  x "},
        {"M00000006+ABC", {0, 0x06, 0xAB, true, either}, "ABC   "},
    };
    for (const auto& c : cases) {
        const ModificationLine read = readModificationRecord(c.line);
        EXPECT_EQ(read.record, c.record) << c.line;
        EXPECT_EQ(read.name, c.name) << c.line;
    }
}

// Read where it stands in a file's text, a record reads as its line does with every CR dropped:
// CRs anywhere (inside a field, past column 16, before the line end), a name past column 12 that
// only a CR separates, blanks alone after column 16, and a line that the text's end closes.
TEST(ModificationRecord, ReadWhereItStandsAsItsLineWithoutCrs) {
    const char* const lines[] = {
        "M00000105+01",
        "M00\r000105+01\r",
        "M00000105+0\r2",
        "M00000105+01\r\r",
        "M00002405+LI\rSTB",
        "M00000006+02\r  \r   ",
        "M00000006+02   \r    X",
        "M0A1B2C06-FF and\r more",
        "M00000105+",
        "M00000006+TABLE\rAU",
        "M\r",
    };
    for (const char* raw : lines) {
        std::string closedUp(raw);
        closedUp.erase(std::remove(closedUp.begin(), closedUp.end(), '\r'), closedUp.end());
        const ModificationLine want = readModificationRecord(closedUp);
        for (const std::string& text : {"HPROG  000000000010\n" + std::string(raw) + "\nE\n",
                                        "HPROG  000000000010\r\n" + std::string(raw)}) {
            const std::size_t offset = text.find('M');
            const ModificationLine got = readModificationAt(text, offset);
            EXPECT_EQ(got.record, want.record) << raw;
            EXPECT_EQ(got.name, want.name) << raw;
        }
    }
}

TEST(EndRecord, AnAddressWheneverTheLineHasMoreThanItsLetter) {
    EXPECT_EQ(readEndRecord("E").address, std::nullopt);
    EXPECT_EQ(readEndRecord("E000004").address, 4U);
    EXPECT_EQ(readEndRecord("E12").address, 0x12U);
    EXPECT_EQ(readEndRecord("E  ").address, 0U); // blanks read 0, which is an address
}

} // namespace
} // namespace zendrel
