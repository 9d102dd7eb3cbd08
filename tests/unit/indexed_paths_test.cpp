// The loader finds things through indexes (the symbol table by name, the reference list by
// number, the load map's blocks through an order by value) and keeps its buffers compact. These
// tests compare each of those paths, on many random inputs, with the plain walk that it replaces:
// the same results, the same report text, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "link/memory_image.hpp"
#include "link/modification.hpp"
#include "objfile/control_section.hpp"
#include "objfile/hex_field.hpp"
#include "objfile/object_reader.hpp"
#include "report/report_text.hpp"

namespace zendrel {
namespace {

using Sections = std::vector<std::unique_ptr<ControlSection>>;

// A source of draws fixed by its seed, so the seed that many checks print on failure is enough to
// repeat the inputs. Each draw moves the engine on: a call added or removed in a test changes the
// inputs drawn after it.
class Random {
  public:
    explicit Random(std::uint32_t seed) : engine_(seed) {}
    // The bound must be at least 1, since zero would divide by zero. Callers that pick from a
    // growing list check first that it is not empty.
    std::uint32_t below(std::uint32_t bound) { return engine_() % bound; }
    // A value from low to high; a range that leaves 32 bits wraps around, as addresses do.
    std::int32_t between(std::int64_t low, std::int64_t high) {
        // The span is worked out in 64 bits, so bounds outside 32 bits do not overflow it. For
        // between(-50, 50) the span is 101 and the offset 0 to 100; offset 0 gives 0xFFFFFFCE
        // after the cut to 32 bits, which is -50 again. A span above 0xFFFFFFFF takes the raw
        // draw, as 32 random bits already reach all results.
        const auto span = static_cast<std::uint64_t>(high - low + 1);
        const std::uint64_t offset = span > 0xFFFFFFFFU ? engine_() : engine_() % span;
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(low + offset));
    }
    bool chance(std::uint32_t oneIn) { return below(oneIn) == 0; }

  private:
    std::mt19937 engine_;
};

// Names from a small pool, so that many repeat; they differ in case, length and trailing blanks.
std::string randomName(Random& random) {
    // Near misses matter here: "ALPHA " and "ALPHA" differ by one blank, "A1B2C3" and "A1B2C4" by
    // the last character. The empty name and the eight-character "LONGNAME", one character longer
    // than a SymbolName holds, cover both ends of the length.
    static const char* const pool[] = {"ALPHA ", "BETA  ", "alpha ", "ALPHA",  "ALPHA  ", "X     ",
                                       "X",      "",       "TABLE ", "TABLE",  "COUNT ",  "A1B2C3",
                                       "A1B2C4", "ZZZZZZ", "SYM   ", "sym   ", "LONGNAME"};
    return pool[random.below(sizeof pool / sizeof pool[0])];
}

std::string hex(std::uint32_t value, int digits) {
    // formatHex pads but does not cut, so the text has at least `digits` characters and the
    // subtraction cannot wrap. For 0x12345 and four digits the text is "12345" and the result
    // "2345", which keeps record fields at their fixed width.
    std::string text = formatHex(value, digits);
    return text.substr(text.size() - static_cast<std::size_t>(digits));
}

std::string headerLine(const std::string& name, std::uint32_t length) {
    // The resize pads a short name and also cuts a long one, so the later fields stay in their
    // columns: "MAIN" gives "HMAIN  ", and "LONGNAME" gives "HLONGNA".
    std::string line = "H" + name;
    line.resize(7, ' ');
    return line + "000000" + hex(length, 6);
}

// ---- The symbol table: the last entry of a name, and whether it is there at all.

const SymbolEntry* scanLast(const SymbolTable& table, std::string_view name) {
    // Each match replaces the one before, so the last entry of the name wins, and null means that
    // there is none. The result is the entry's address in the table, not a copy, which lets the
    // tests tell apart two entries with the same name and value.
    const SymbolEntry* found = nullptr;
    for (const SymbolEntry& entry : table.entries()) {
        if (entry.name == name) {
            found = &entry;
        }
    }
    return found;
}

TEST(IndexedPaths, TableLookupsEqualAScanOfTheWholeTable) {
    for (std::uint32_t seed = 1; seed <= 50; ++seed) {
        Random random(seed);
        SymbolTable table;
        const int appends = random.between(0, 400);
        for (int i = 0; i < appends; ++i) {
            table.append(SymbolEntry{randomName(random), random.between(-50, 50)});
            // The probe comes after each append, so the lookup is checked at every size the table
            // passes through, for present and absent names alike. A name just appended again must
            // at once give its newest entry.
            const std::string probe = randomName(random);
            ASSERT_EQ(table.findLast(probe), scanLast(table, probe)) << seed << " " << probe;
            ASSERT_EQ(table.contains(probe), scanLast(table, probe) != nullptr);
        }
        ASSERT_EQ(table.size(), static_cast<std::size_t>(appends));
        // All at once, as pass 2 looks up a section's references.
        std::vector<SymbolEntry> probes;
        for (int k = 0; k < 30; ++k) {
            probes.push_back(SymbolEntry{randomName(random), k});
        }
        std::vector<const SymbolEntry*> found;
        // The result has one slot for each probe, in the order of the probes, with null for a name
        // that is not in the table. Probes repeat names too, and equal names must get the same
        // entry. The values k play no part in the lookup.
        table.findLastOfEach(probes, found);
        ASSERT_EQ(found.size(), probes.size());
        for (std::size_t k = 0; k < probes.size(); ++k) {
            ASSERT_EQ(found[k], scanLast(table, probes[k].name)) << seed << " " << probes[k].name;
        }
    }
}

TEST(IndexedPaths, TableLookupsEqualAScanForManyDistinctNames) {
    Random random(7);
    SymbolTable table;
    std::vector<std::string> appended;
    for (int i = 0; i < 20000; ++i) {
        std::string name(6, ' ');
        for (char& c : name) {
            // The 43 characters run from '0' to 'Z'. Six of them give over six billion names, so
            // chance repeats are rare and most of the 20000 names are distinct, which makes the
            // table's index grow far beyond what the small pool can do.
            c = static_cast<char>('0' + random.below(43)); // digits, some punctuation, letters
        }
        // About a quarter of the names are taken from those already appended, since random ones
        // would hardly repeat and the rule that the last entry wins would go untested. The check
        // for an empty list keeps the bound of the draw above zero.
        if (random.chance(4) && !appended.empty()) {
            name = appended[random.below(static_cast<std::uint32_t>(appended.size()))];
        }
        table.append(SymbolEntry{name, i});
        appended.push_back(name);
    }
    // The last entry of each name, found by a walk from the end.
    for (int probe = 0; probe < 2000; ++probe) {
        const std::string& name =
            appended[random.below(static_cast<std::uint32_t>(appended.size()))];
        const SymbolEntry* last = nullptr;
        // Going backwards, the first match is the last entry of that name, so the walk can stop
        // there. Each probed name was appended before, so `last` is not null when the loop ends.
        for (auto it = table.entries().rbegin(); it != table.entries().rend(); ++it) {
            if (it->name == name) {
                last = &*it;
                break;
            }
        }
        ASSERT_EQ(table.findLast(name), last);
    }
    // The character '~' lies above 'Z', outside the range the names are drawn from, so this name
    // cannot be in the table.
    EXPECT_EQ(table.findLast("~~~~~~"), nullptr);
    EXPECT_FALSE(table.contains("~~~~~~"));
}

// ---- The reference list: the last entry of a number.

TEST(IndexedPaths, ReferenceLookupsEqualAScanOfTheReferenceList) {
    for (std::uint32_t seed = 1; seed <= 100; ++seed) {
        Random random(seed);
        SymbolTable table;
        ControlSection section(table, 0x1000, headerLine("MAIN", 0x20));
        const int records = random.between(0, 6);
        for (int r = 0; r < records; ++r) {
            std::string line = "R";
            // With no entries the record is just "R", which must be accepted too. A field such as
            // "G1" starts with no hex digit and so reads as number 0, the same number that "00"
            // gives, so the two compete for the last place.
            const int entries = random.between(0, 5);
            for (int e = 0; e < entries; ++e) {
                // Numbers from a small range so that they repeat, some not hexadecimal at all.
                line += random.chance(8) ? std::string("G1") : hex(random.below(8), 2);
                std::string name = randomName(random);
                name.resize(6, ' ');
                line += name;
            }
            if (random.chance(3) && line.size() > 1) {
                line.pop_back(); // a last name that lost a trailing character
            }
            addReferences(section, line);
        }
        // Two hex digits reach 255 at most, so the numbers from 256 to 299 must find nothing. A
        // lookup that used just the low eight bits of the number would fail here.
        for (std::uint32_t number = 0; number < 300; ++number) {
            const SymbolEntry* expected = nullptr;
            for (const SymbolEntry& entry : section.references) {
                if (static_cast<std::uint32_t>(entry.value) == number) {
                    expected = &entry;
                }
            }
            ASSERT_EQ(section.findReference(number), expected) << seed << " " << number;
        }
        // As a signed value this number is -1, which a two-digit field cannot give, so it must not
        // match an entry or a mark for an unused place in the index.
        ASSERT_EQ(section.findReference(0xFFFFFFFFU), nullptr);
    }
}

// ---- The load map: the whole table walked for every section, strict comparisons, table order.

std::string plainLoadMap(const Sections& sections, const SymbolTable& table) {
    std::string text = "Section      Symbol      Address     Length\r\n"
                       "-------------------------------------------\r\n";
    for (std::size_t s = 0; s < sections.size(); ++s) {
        const ControlSection& section = *sections[s];
        text += section.name + std::string(19, ' ') +
                formatHex(static_cast<std::uint32_t>(section.loadAddress), 4) +
                std::string(8, ' ') + formatHex(static_cast<std::uint32_t>(section.length), 4) +
                "\r\n";
        const bool last = s + 1 == sections.size();
        // The last section has no upper bound; the 0 is a filler that the test below does not
        // read, because `last` is checked first.
        const std::int32_t upper = last ? 0 : sections[s + 1]->loadAddress;
        for (const SymbolEntry& entry : table.entries()) {
            // Both comparisons are strict, so a symbol right at a section's load address is not
            // listed under it, nor under the section before. Loads out of order can list a symbol
            // twice: with loads 10, 30 and 20, the value 25 lies between 10 and 30 for the first
            // section and above 20 for the last.
            if (entry.value > section.loadAddress && (last || entry.value < upper)) {
                text += std::string(13, ' ') + entry.name + std::string(6, ' ') +
                        formatHex(static_cast<std::uint32_t>(entry.value), 4) + "\r\n";
            }
        }
    }
    return text + "-------------------------------------------";
}

TEST(IndexedPaths, LoadMapEqualsTheWalkOfTheWholeTableForEverySection) {
    for (std::uint32_t seed = 1; seed <= 600; ++seed) {
        Random random(seed);
        SymbolTable table;
        Sections sections;
        const int count = random.between(0, 12);
        // Load addresses in any order, repeated, negative or huge: the map uses them as they are.
        // Every other case has them ascending (repeats included), as sections placed one after
        // the other have them.
        const std::int32_t spread = random.chance(4) ? 0x7FFFFFFF : random.between(1, 64);
        std::vector<std::int32_t> loads;
        for (int i = 0; i < count; ++i) {
            loads.push_back(spread == 0x7FFFFFFF
                                ? static_cast<std::int32_t>(random.below(0xFFFFFFFFU))
                                : random.between(-spread, spread));
        }
        if (seed % 2 == 0) {
            std::sort(loads.begin(), loads.end());
        }
        for (const std::int32_t load : loads) {
            sections.push_back(std::make_unique<ControlSection>(
                table, load, headerLine(randomName(random), random.below(0x40))));
            const int symbols = random.between(0, 8);
            for (int k = 0; k < symbols; ++k) {
                // A third of the symbols fall within two of their section's load, on both sides of
                // the strict comparison. The LL suffix makes the sums 64 bits wide, so a load near
                // either end of the 32-bit range does not overflow; between() then wraps the
                // result.
                const std::int32_t value = random.chance(3)
                                               ? random.between(load - 2LL, load + 2LL)
                                               : random.between(-spread - 2LL, spread + 2LL);
                table.append(SymbolEntry{randomName(random), value});
            }
        }
        // Text that is already there shows that appendTo adds to the string and does not replace
        // it. Its six characters are taken off again below, where size() must equal the length of
        // the appended map exactly.
        std::string map = "before";
        const LoadMap loadMap(sections, table);
        loadMap.appendTo(map);
        ASSERT_EQ(map, "before" + plainLoadMap(sections, table)) << "seed " << seed;
        ASSERT_EQ(loadMap.size(), map.size() - 6);
    }
}

TEST(IndexedPaths, LoadMapOfALoadedProgramEqualsTheWalk) {
    // Sections without end records share a load address; a symbol sits at a load address.
    RunState state;
    state.startAddress = state.nextSectionAddress = 0x4000;
    // A2 lies at 0x4000, the load address of ONE itself, so the map leaves it out. TWO has no end
    // record and shares its load address with THREE, which leaves no room between the two: B1 is
    // listed under THREE. C2 lies eight bytes into THREE, right where FOUR starts, and is listed
    // under neither.
    loadObjectText(state, "HONE   000000000020\nDA1    000010A2    000000A3    00001F\nE\n"
                          "HTWO   000000000010\nDB1    000004\n"
                          "HTHREE000000000008\nDC1    000007C2    000008\nE\n"
                          "HFOUR  000000000004\nDD1    000002\nE\n");
    std::string map;
    appendLoadMap(map, state.SectionList, state.ExternalSymbolTable);
    EXPECT_EQ(map, plainLoadMap(state.SectionList, state.ExternalSymbolTable));
}

// ---- Section buffers: max(1024, length) positions, whatever the storage behind them.

// A section's bytes and states as plain arrays of max(1024, length) positions.
struct PlainSection {
    std::vector<std::uint8_t> image;
    std::vector<ByteState> state;
};

// One modification record by the 32-bit rule (half-byte counts up to 8) on plain arrays.
void plainModify(std::vector<std::uint8_t>& image, std::uint32_t address, std::uint32_t halfBytes,
                 bool add, std::int32_t value) {
    // An odd count shares its first byte with something else: five half-bytes take three bytes,
    // and the high half of the first must survive. Adding 1 to the bytes 4F FF FF gives 0x500000;
    // the mask keeps the low 20 bits, which are 0, and the saved 4 goes back on top, so the bytes
    // become 40 00 00. A carry out of the field is lost.
    const std::uint32_t bytes = (halfBytes + 1) / 2;
    std::uint32_t current = 0;
    // The field is big-endian: the byte at the lowest address ends up highest. Up to four bytes
    // fit in 32 bits, which is why the count may not exceed eight half-bytes. With a count of 0
    // neither loop runs and the image stays as it is.
    for (std::uint32_t i = 0; i < bytes; ++i) {
        current = (current << 8U) | image[address + i];
    }
    const std::uint32_t saved = halfBytes % 2 == 1 ? (current >> (4 * halfBytes)) & 0xFU : 0;
    // The arithmetic is unsigned, so a result below zero or above 32 bits wraps around, where
    // signed arithmetic would be undefined.
    std::uint32_t result = add ? current + static_cast<std::uint32_t>(value)
                               : current - static_cast<std::uint32_t>(value);
    if (halfBytes % 2 == 1) {
        const std::uint32_t mask =
            halfBytes >= 8 ? 0xFFFFFFFFU : (std::uint32_t{1} << (4 * halfBytes)) - 1;
        result = (result & mask) | (saved << (4 * halfBytes));
    }
    for (std::uint32_t i = 0; i < bytes; ++i) {
        image[address + bytes - 1 - i] = static_cast<std::uint8_t>(result >> (8 * i));
    }
}

TEST(IndexedPaths, SectionBuffersBehaveAsPlainArraysOfTheirFullSize) {
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        Random random(seed);
        // A quarter of the sections are 1024 bytes or longer, so their length sets the buffer
        // size; the others are shorter and get 1024 positions, with room past their end for
        // records to fall into.
        const std::uint32_t length =
            random.chance(4) ? 1024 + random.below(2048) : random.below(1024);
        const std::size_t positions = std::max<std::size_t>(1024, length);
        std::string text = headerLine("SECT", length) + "\nDVALUE 000010\nR02VALUE \n";
        PlainSection plain{std::vector<std::uint8_t>(positions, 0),
                           std::vector<ByteState>(positions, ByteState::Reserved)};
        // Text records anywhere in the buffer, beyond `length` too, overlapping.
        const int records = random.between(0, 20);
        for (int r = 0; r < records; ++r) {
            const std::uint32_t count = random.below(31);
            const auto start =
                static_cast<std::uint32_t>(random.below(static_cast<std::uint32_t>(positions)));
            // A record that does not fit would make the whole load fail, so it is left out here;
            // the test of the buffer's edge covers that case.
            if (start + count > positions) {
                continue;
            }
            std::string line = "T" + hex(start, 6) + hex(count, 2);
            for (std::uint32_t b = 0; b < count; ++b) {
                const auto byte = random.below(256);
                line += hex(byte, 2);
                // The expected bytes are stored in the order of the records, so where two records
                // overlap the later one wins in the plain arrays, as it must in the section.
                plain.image[start + b] = static_cast<std::uint8_t>(byte);
                plain.state[start + b] = ByteState::Loaded;
            }
            text += line + "\n";
        }
        // Modification records of up to 8 half-bytes, anywhere a field fits.
        struct Record {
            std::uint32_t address, halfBytes;
            bool add;
            std::int32_t number;
        };
        std::vector<Record> modifications;
        const int changes = random.between(0, 20);
        for (int m = 0; m < changes; ++m) {
            const std::uint32_t halfBytes = random.below(9);
            const std::uint32_t bytes = (halfBytes + 1) / 2;
            const auto address =
                static_cast<std::uint32_t>(random.below(static_cast<std::uint32_t>(positions)));
            if (address + bytes > positions) {
                continue;
            }
            // Number 1 refers to the section itself, at 0x2000, and number 2 to VALUE, defined
            // 0x10 into it, at 0x2010. The replay further down uses the same two values.
            const Record record{address, halfBytes, !random.chance(3), random.chance(2) ? 1 : 2};
            text += "M" + hex(address, 6) + hex(halfBytes, 2) + (record.add ? "+" : "-") +
                    hex(static_cast<std::uint32_t>(record.number), 2) + "\n";
            modifications.push_back(record);
        }
        text += "E\n";

        RunState state;
        state.startAddress = state.nextSectionAddress = 0x2000;
        loadObjectText(state, text);
        ControlSection& section = *state.SectionList.front();
        ASSERT_EQ(section.bufferSize(), positions);
        for (std::size_t i = 0; i < positions; ++i) {
            ASSERT_EQ(section.image[i], plain.image[i]) << seed << " at " << i;
            ASSERT_EQ(section.byteState[i], plain.state[i]) << seed << " at " << i;
        }

        // The buffers were compared before this call, so a difference found after it comes from
        // the patching and not from the storing of text.
        applyModifications(section, state.ExternalSymbolTable);
        // Fields may overlap, and then the order counts, because a narrow field drops a carry that
        // a wide one passes on. The replay therefore follows the order in which the records stand
        // in the text.
        for (const Record& record : modifications) {
            plainModify(plain.image, record.address, record.halfBytes, record.add,
                        record.number == 1 ? 0x2000 : 0x2010);
        }
        for (std::size_t i = 0; i < positions; ++i) {
            ASSERT_EQ(section.image[i], plain.image[i]) << seed << " patched, at " << i;
            // Patching changes bytes but not states: a field in reserved space may get a new value
            // and must still read as Reserved.
            ASSERT_EQ(section.byteState[i], plain.state[i]) << seed << " patched, at " << i;
        }

        // The image holds the first `length` positions, from the start address.
        const auto image = buildMemoryImage(state.SectionList, state.startAddress);
        // The walk starts eight addresses before the section and ends eight after it, so both
        // edges are crossed. Bytes that a text record stored past `length` are in the section's
        // buffer but must not show in the image, where those addresses read as Outside with byte
        // 0.
        for (std::int64_t a = 0x2000 - 8; a < 0x2000 + static_cast<std::int64_t>(length) + 8; ++a) {
            const std::int64_t at = a - 0x2000;
            const bool inside = at >= 0 && at < static_cast<std::int64_t>(length);
            ASSERT_EQ(image->stateAt(a),
                      inside ? plain.state[static_cast<std::size_t>(at)] : ByteState::Outside);
            ASSERT_EQ(image->byteAt(a), inside ? plain.image[static_cast<std::size_t>(at)] : 0);
        }
    }
}

TEST(IndexedPaths, RecordsJustPastTheBufferStillFail) {
    // The lengths lie on both sides of the 1024-position minimum: 0x10 is well below it, 0x400
    // equals it, 0x401 is one more, and 0x9A3 is well above it and not a round number.
    for (const std::uint32_t length : {0x10U, 0x400U, 0x401U, 0x9A3U}) {
        const std::size_t positions = std::max<std::size_t>(1024, length);
        const std::string header = headerLine("EDGE", length) + "\n";
        {
            RunState state;
            // Two bytes from the last position: AA still fits and BB does not. The record fails,
            // but the byte stored before the failure stays, marked as Loaded.
            EXPECT_THROW(
                loadObjectText(state, header + "T" +
                                          hex(static_cast<std::uint32_t>(positions - 1), 6) +
                                          "02AABB\n"),
                std::runtime_error);
            EXPECT_EQ(state.SectionList.front()->image[positions - 1], 0xAA);
            EXPECT_EQ(state.SectionList.front()->byteState[positions - 1], ByteState::Loaded);
        }
        {
            RunState state;
            // Loading accepts this record; the range is checked when it is applied. Six half-bytes
            // are three bytes, so a field from positions - 2 reaches one byte too far, while the
            // one from positions - 3 in the next block ends exactly on the last position.
            loadObjectText(state, header + "R\nM" +
                                      hex(static_cast<std::uint32_t>(positions - 2), 6) +
                                      "06+01\n");
            EXPECT_THROW(applyModifications(*state.SectionList.front(), state.ExternalSymbolTable),
                         std::runtime_error);
        }
        {
            RunState state;
            loadObjectText(state, header + "R\nM" +
                                      hex(static_cast<std::uint32_t>(positions - 3), 6) +
                                      "06+01\n");
            EXPECT_NO_THROW(
                applyModifications(*state.SectionList.front(), state.ExternalSymbolTable));
        }
    }
}

// ---- The memory dump: every row cell by cell from the image.

std::string plainDump(const MemoryImage& image, std::int32_t startAddress) {
    std::string text = "\r\n\r\nAddress      Contents\r\n-------------------------------\r\n";
    const std::int64_t start = startAddress;
    // The remainder is brought into 0 to 15 even for a negative start, then the dump goes back one
    // more row. A start of 0x1008 gives a first row of 0xFF0; a start below 16 gives -16, printed
    // as FFFFFFF0.
    std::int64_t row = start - (start % 16 + 16) % 16 - 16;
    // With a start of 0x1008 and an end address of 0x1018 this is (16 + 48) / 16 = 4 rows, from
    // 0xFF0 to 0x1020, so the program has a row without loaded bytes on either side.
    const std::int64_t rows = (image.endAddress - start + 48) / 16;
    for (std::int64_t r = 0; r < rows; ++r, row += 16) {
        text += formatHex(static_cast<std::uint32_t>(row), 4) + std::string(7, ' ');
        for (std::int64_t p = 0; p < 16; ++p) {
            if (p % 4 == 0) {
                text += "  ";
            }
            const ByteState state = image.stateAt(row + p);
            text += state == ByteState::Loaded     ? formatHex(image.byteAt(row + p), 2)
                    : state == ByteState::Reserved ? std::string("..")
                                                   : std::string("xx");
        }
        text += "\r\n";
    }
    return text;
}

TEST(IndexedPaths, MemoryDumpEqualsTheCellByCellWalk) {
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        Random random(seed);
        RunState state;
        // One start in five lies within the last 0x300 bytes below 0x100000, where the rows after
        // the program leave the memory. The draw can give 0x100000 itself, which the minimum below
        // brings back to the last address.
        const std::int32_t start = random.chance(5)
                                       ? static_cast<std::int32_t>(0x100000 - random.below(0x300))
                                       : static_cast<std::int32_t>(random.below(0x1000));
        state.startAddress = state.nextSectionAddress = std::min(start, 0xFFFFF);
        std::string text;
        std::uint32_t room = static_cast<std::uint32_t>(0x100000 - state.startAddress);
        const int sections = random.between(0, 5);
        for (int s = 0; s < sections; ++s) {
            // Each length is taken from the room that is left, so the sections together end at
            // 0x100000 at the latest. Once the room is used up, the rest have length 0, and the
            // dump has to cope with those as well.
            const std::uint32_t length = std::min(room, random.below(0x180));
            room -= length;
            text += headerLine(std::string(1, 'S').append(std::to_string(s)), length);
            text += '\n';
            for (std::uint32_t at = 0; at + 4 <= length; at += 4) {
                // About a third of the words get no text record, so reserved cells appear between
                // loaded ones, within a row and across rows. Up to three bytes at the end of a
                // section stay reserved too.
                if (!random.chance(3)) {
                    text += 'T';
                    text += hex(at, 6);
                    text += "04";
                    text += hex(random.below(0xFFFFFFFFU), 8);
                    text += '\n';
                }
            }
            text += "E\n";
        }
        // With no section there is no text to load, and the dump is made from an empty section
        // list.
        if (!text.empty()) {
            loadObjectText(state, text);
        }
        const auto image = buildMemoryImage(state.SectionList, state.startAddress);
        std::string dump;
        appendMemoryDump(dump, *image, state.startAddress);
        ASSERT_EQ(dump, plainDump(*image, state.startAddress)) << "seed " << seed;
        // The size worked out ahead must equal the length of the text really produced, here for
        // the dump and below for the closing lines.
        ASSERT_EQ(memoryDumpSize(*image, state.startAddress), dump.size());
        // Shifting by 0 to 31 bits gives numbers of many different widths, so the size of the
        // closing lines is checked for short and long addresses; without the shift nearly all
        // would have eight digits.
        const auto execution =
            static_cast<std::int32_t>(random.below(0xFFFFFFFFU) >> random.below(32));
        std::string closing;
        appendClosingLines(closing, state.startAddress, execution);
        ASSERT_EQ(closingLinesSize(state.startAddress, execution), closing.size());
    }
}

// ---- The text of a file: CRs dropped in place, ended by Ctrl-Z or NUL.

TEST(TextOfAFile, CrLfAndLfGiveTheSameSectionsWhereverTheCrsStand) {
    // Even this text has a CR in the middle of a text record, between 11 and 2233, and it must
    // vanish there as it does before a line end. In the third text, the HXXX after Ctrl-Z would be
    // a bad header if it were read.
    const std::string lf = "HPROG  000000000006\nT0000000311\r2233\nM00000106+01\nR\nE\n";
    for (const std::string& bytes : {lf, std::string("\r\r") + lf,
                                     std::string("HPROG  0000\r\r00000006\r\nT000000031122") +
                                         "33\r\nM00000106+01\r\nR\r\nE\r\n\x1AHXXX"}) {
        RunState state;
        loadObjectText(state, bytes);
        ASSERT_EQ(state.SectionList.size(), 1U);
        const ControlSection& section = *state.SectionList.front();
        EXPECT_EQ(section.length, 6);
        EXPECT_EQ(section.image[0], 0x11);
        EXPECT_EQ(section.image[2], 0x33);
        EXPECT_EQ(section.modifications, (std::vector<ModificationRecord>{{1, 6, 1, true, false}}));
    }
}

TEST(TextOfAFile, NoCharacterBeforeCtrlZOrNulCannotBeRead) {
    // Texts that contain a NUL are built with an explicit length, as the constructor would
    // otherwise stop at the NUL and the bytes behind it would not be part of the test.
    for (const std::string& bytes :
         {std::string("\r"), std::string("\r\r\r"), std::string("\x1A"),
          std::string("\r\x1A\nHPROG  000000000006\n"), std::string("\0HPROG  000000000006\n", 21),
          std::string("\r\0", 2)}) {
        RunState state;
        EXPECT_THROW(loadObjectText(state, bytes), std::runtime_error) << bytes.size();
    }
    // A line feed counts as a character, so these texts can be read; they just hold no section.
    for (const std::string& bytes : {std::string("\n\n", 2), std::string("\r\n\0", 3)}) {
        RunState state;
        EXPECT_NO_THROW(loadObjectText(state, bytes));
        EXPECT_TRUE(state.SectionList.empty());
    }
    RunState state;
    // The NUL cuts the text right after the letter E, so the end record has no line feed, and the
    // section NEXT behind it must not appear.
    loadObjectText(state, std::string("HPROG  000000000006\nE\0HNEXT  000000000001\n", 42));
    EXPECT_EQ(state.SectionList.size(), 1U);
}

// ---- Names held in eight bytes: what a plain copy up to the NUL, at most seven characters, gives.

TEST(IndexedPaths, NamesInEightBytesHoldWhatAPlainCopyWould) {
    static const char alphabet[] = {'A', 'B', ' ', '\0', '\xFF', 'z'};
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        Random random(seed);
        std::string texts[2];
        for (std::string& text : texts) {
            // Lengths of 0 to 10 fall on both sides of the limit of seven characters. The small
            // alphabet makes equal names likely, and 0xFF shows whether a character with the high
            // bit set is kept unchanged.
            text.resize(random.below(11));
            for (char& c : text) {
                c = alphabet[random.below(sizeof alphabet)];
            }
        }
        const auto plain = [](const std::string& text) {
            // Without a NUL, find gives npos, the largest value, and the minimum is 7; substr then
            // takes what there is of a shorter text.
            return text.substr(0, std::min<std::size_t>(7, text.find('\0')));
        };
        const SymbolName a(texts[0]);
        const SymbolName b(texts[1]);
        ASSERT_EQ(std::string(a.view()), plain(texts[0])) << seed;
        ASSERT_EQ(a.size(), plain(texts[0]).size()) << seed;
        ASSERT_EQ(a == b, plain(texts[0]) == plain(texts[1])) << seed;
        // Equal names must have equal words, so what stood behind the NUL may not leak into the
        // eight bytes: "AB" and "AB", NUL, "z" are the same name and need the same word.
        ASSERT_EQ(a.word() == b.word(), plain(texts[0]) == plain(texts[1])) << seed;
    }
}

TEST(IndexedPaths, TextRecordBytesFollowTheFieldRuleForEveryPair) {
    // Mostly hex digits, so that long runs of them occur, and now and then a character just
    // outside their ranges or with the high bit set.
    static const char digits[] = "0123456789ABCDEFabcdef";
    // The characters '/', ':', '@', 'G', '`' and 'g' are direct neighbours of the digit ranges.
    // 0xB0, 0xC1 and 0xE6 are '0', 'A' and 'f' with the high bit set, which code that ignores that
    // bit would take for digits.
    static const char others[] = "Ggx -+/:@`\x80\xB0\xC1\xE6\xFF";
    for (std::uint32_t seed = 1; seed <= 600; ++seed) {
        Random random(seed);
        const std::uint32_t count = random.below(31);
        std::string line = "T000010" + hex(count, 2);
        for (std::uint32_t i = 0; i < 2 * count; ++i) {
            // The 1 taken off each size leaves out the NUL that closes the array; drawn into the
            // line, it would end the text of the file.
            line += random.chance(12) ? others[random.below(sizeof others - 1)]
                                      : digits[random.below(sizeof digits - 1)];
        }
        if (count > 0 && random.chance(3)) {
            line.pop_back(); // the last pair cut short by the end of the line
        } else if (random.chance(3)) {
            line += "FFFF"; // characters past the last pair are not read
        }
        RunState state;
        loadObjectText(state, "HPROG  000000000040\n" + line + "\n");
        const ControlSection& section = *state.SectionList.front();
        for (std::uint32_t i = 0; i < count; ++i) {
            // The data starts at column 10, behind the letter, six address digits and two count
            // digits. Each pair follows the field rule: "1G" gives 0x01, "G1" gives 0, and a last
            // pair cut to "A" gives 0x0A.
            ASSERT_EQ(section.image[0x10 + i], readHexField(line, 10 + 2 * i, 2)) << line;
            ASSERT_EQ(section.byteState[0x10 + i], ByteState::Loaded);
        }
        // The position behind the last byte is still reserved, so neither the extra FFFF nor a
        // byte too many was stored.
        ASSERT_EQ(section.byteState[0x10 + count], ByteState::Reserved);
    }
}

TEST(IndexedPaths, BlockListKeepsOrderAcrossBlocksAsAVectorWould) {
    BlockList<SymbolEntry> list;
    std::vector<SymbolEntry> plain;
    EXPECT_TRUE(list.empty());
    // The count passes three multiples of 1024 and ends five entries later, so the walks cross
    // block boundaries and finish in a block that is partly filled.
    for (int i = 0; i < 3 * 1024 + 5; ++i) {
        const std::string name = std::string(1, 'N').append(std::to_string(i));
        list.push_back(SymbolEntry{name, i});
        plain.push_back(SymbolEntry{name, i});
    }
    ASSERT_EQ(list.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        ASSERT_EQ(list[i].name, plain[i].name);
        ASSERT_EQ(list[i].value, plain[i].value);
    }
    ASSERT_TRUE(std::equal(list.begin(), list.end(), plain.begin(),
                           [](const SymbolEntry& a, const SymbolEntry& b) {
                               return a.name == b.name && a.value == b.value;
                           }));
    ASSERT_TRUE(
        std::equal(list.rbegin(), list.rend(), plain.rbegin(),
                   [](const SymbolEntry& a, const SymbolEntry& b) { return a.value == b.value; }));
    EXPECT_EQ(list.end() - list.begin(), static_cast<std::ptrdiff_t>(plain.size()));
    EXPECT_EQ(list.front().value, 0);
    EXPECT_EQ(list.back().value, 3 * 1024 + 4);
    // Lookups hand out pointers to entries, as the table tests above rely on, so an entry must
    // keep its address while the list grows.
    const SymbolEntry* kept = &list[1023];
    list.push_back(SymbolEntry{"MORE", -1});
    EXPECT_EQ(kept, &list[1023]); // appending never moves an entry
    // A cleared list must be usable again, with the next entry at index 0.
    list.clear();
    EXPECT_TRUE(list.empty());
    list.push_back(SymbolEntry{"AGAIN", 7});
    EXPECT_EQ(list[0].value, 7);
}

TEST(IndexedPaths, DefineRecordsEnterAndFailAsAPlainWalkOfTheirEntries) {
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        Random random(seed);
        // Names from a small pool, so that records repeat names, within a batch of eight entries
        // and across batches; sometimes a last entry cut short.
        std::string line = "D";
        const int entries = random.between(0, 20);
        for (int e = 0; e < entries; ++e) {
            std::string name = std::to_string(random.below(24));
            name.insert(name.begin(), 'S');
            name.resize(6, ' ');
            line += name;
            line += hex(random.below(0x100), 6);
        }
        if (random.chance(4)) {
            // One to six characters of a name with no address digit behind them: even the whole
            // name "TAIL  " is a truncated entry.
            line += std::string("TAIL  ").substr(0, 1 + random.below(6));
        } else if (random.chance(4)) {
            // An address field with two of its six digits is enough: the entry is accepted and its
            // value is the section's address plus 0.
            line += "TAIL  00";
        }
        // The plain walk: each entry in order, the whole table searched for its name.
        std::vector<std::pair<std::string, std::int32_t>> expected{{"PROG  ", 0x1000}};
        std::string expectedFailure;
        // Entries are twelve characters long, six of name and six of address, from column 2 on. An
        // entry is begun if one character of it is there, and it needs its first address digit, at
        // column + 6, or the record counts as cut short. That check comes before the search for a
        // duplicate.
        for (std::size_t column = 2; column <= line.size(); column += 12) {
            if (column + 6 > line.size()) {
                expectedFailure = "Truncated Record";
                break;
            }
            const std::string name = line.substr(column - 1, 6);
            if (std::any_of(expected.begin(), expected.end(),
                            [&](const auto& entry) { return entry.first == name; })) {
                expectedFailure = "Duplicate External Symbol " + name;
                break;
            }
            expected.emplace_back(
                name, 0x1000 + static_cast<std::int32_t>(readHexField(line, column + 6, 6)));
        }
        RunState state;
        state.startAddress = state.nextSectionAddress = 0x1000;
        std::string failure;
        try {
            std::string text = "HPROG  000000000100\n";
            text += line;
            text += '\n';
            loadObjectText(state, text);
        } catch (const std::runtime_error& error) {
            failure = error.what();
        }
        // A load that succeeds leaves the text empty, so this also catches a failure where none
        // was expected. With several faults in a record, the first one in the order of the entries
        // must be the one reported.
        ASSERT_EQ(failure, expectedFailure) << line;
        std::vector<std::pair<std::string, std::int32_t>> actual;
        for (const SymbolEntry& entry : state.ExternalSymbolTable.entries()) {
            actual.emplace_back(entry.name, entry.value);
        }
        // The table is compared after failures too: the entries before the faulty one stay in it,
        // in order, and nothing from the faulty one on may have been entered, even within the same
        // batch.
        ASSERT_EQ(actual, expected) << line;
    }
}

} // namespace
} // namespace zendrel
