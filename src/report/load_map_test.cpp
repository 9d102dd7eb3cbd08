/*
 * Checks the text of appendLoadMap in two ways: against maps written out by hand for small object
 * programs, and against plainLoadMap, a slow walk of the whole symbol table that states the
 * listing rule directly. The hand-written cases set a start address on a RunState, load object
 * text into it and pass its section list and symbol table on. The random cases build the list and
 * the table themselves, so they also cover load addresses that are out of order, negative or huge.
 * Other cases pin down the spill calls, the empty section list and a buffer that already holds
 * text.
 */
#include "report/load_map.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "objfile/object_reader.hpp"
#include "test_helpers.hpp"

namespace zendrel {
namespace {

using testing::headerLine;
using testing::Random;

using Sections = std::vector<std::unique_ptr<ControlSection>>;

constexpr const char* heading = "Section      Symbol      Address     Length\r\n"
                                "-------------------------------------------\r\n";
constexpr const char* dashes = "-------------------------------------------";

// No spill is passed, so the whole map stays in one string, which spilled pieces can be compared
// with.
std::string loadMapOf(const RunState& state) {
    std::string map;
    appendLoadMap(map, state.SectionList, state.ExternalSymbolTable);
    return map;
}

TEST(LoadMap, MembershipIsByAddressWithStrictBounds) {
    // FIRST defines INSEC inside SECOND's block and EDGE exactly at SECOND's load address; ZERO
    // has an empty block; the last section lists everything above its load address.
    RunState state;
    state.startAddress = state.nextSectionAddress = 0x10000;
    // A D record gives each symbol six characters of name and six hex digits of offset right after
    // the letter, so DATZERO000000 defines ATZERO and DOWN2 defines OWN2.
    loadObjectText(state, "HFIRST 000000000010\nDATZERO000000MID   000008INSEC 000014EDGE  000010\n"
                          "E\nHSECOND000000000010\nDOWN2  000008\nE\n"
                          "HZERO  000000000000\nE\n"
                          "HLAST  000000000004\nDATLAST000000BEYOND012345\nE\n");
    // ATZERO at 10000 and ATLAST at 10020 equal their section's load address, so neither is
    // listed. EDGE at 10010 fails both ways: it is not below FIRST's upper bound and not above
    // SECOND's load address. BEYOND is 10020 + 12345 = 22365, far past LAST's length of 4, because
    // the last section has no upper bound.
    EXPECT_EQ(loadMapOf(state), std::string(heading) +
                                    "FIRST                    10000        0010\r\n"
                                    "             MID         10008\r\n"
                                    "SECOND                   10010        0010\r\n"
                                    "             INSEC       10014\r\n"
                                    "             OWN2        10018\r\n"
                                    "ZERO                     10020        0000\r\n"
                                    "LAST                     10020        0004\r\n"
                                    "             BEYOND      22365\r\n" +
                                    dashes);
}

// The load map lets each line go as soon as it is complete: one call after every section and
// every listed entry, and the text handed over, with what is left, is the whole map.
TEST(LoadMap, SpillsAfterEveryLine) {
    RunState state;
    state.startAddress = state.nextSectionAddress = 0x100;
    loadObjectText(state, "HONE   000000000010\nDA     000001B     000002\nE\n"
                          "HTWO   000000000010\nDC     000100\nE\n");
    std::vector<std::string> pieces;
    std::string map;
    appendLoadMap(map, state.SectionList, state.ExternalSymbolTable, [&](std::string& text) {
        // The text is copied before it is cleared; without the clear, each piece would repeat
        // those before it.
        pieces.push_back(text);
        text.clear();
    });
    // ASSERT ends the test on a wrong count, so the indexing below cannot run past the vector.
    ASSERT_EQ(pieces.size(), 5U);
    // The heading gets no call of its own and arrives with the first section's line.
    EXPECT_EQ(pieces[0], std::string(heading) + "ONE                      0100        0010\r\n");
    EXPECT_EQ(pieces[1], "             A           0101\r\n");
    EXPECT_EQ(pieces[4], "             C           0210\r\n");
    std::string joined;
    for (const std::string& piece : pieces) {
        joined += piece;
    }
    EXPECT_EQ(joined + map, loadMapOf(state));
    // No call follows the closing dashes, so the caller has to write out what is left in the
    // string.
    EXPECT_EQ(map, dashes);
}

TEST(LoadMap, EmptySectionListAndAppendingToText) {
    RunState state;
    std::string map = "before ";
    appendLoadMap(map, state.SectionList, state.ExternalSymbolTable);
    EXPECT_EQ(map, std::string("before ") + heading + dashes);
}

// The load map as a plain walk of the whole table for every section: strict comparisons, table
// order.
std::string plainLoadMap(const Sections& sections, const SymbolTable& table) {
    std::string text = heading;
    for (std::size_t s = 0; s < sections.size(); ++s) {
        const ControlSection& section = *sections[s];
        // Six characters of name and 19 blanks put the address in the same column as a symbol
        // line's 13 blanks, name and 6 blanks: 25 characters either way.
        text += section.name + std::string(19, ' ') +
                formatHex(static_cast<std::uint32_t>(section.loadAddress), 4) +
                std::string(8, ' ') + formatHex(static_cast<std::uint32_t>(section.length), 4) +
                "\r\n";
        const bool last = s + 1 == sections.size();
        // The 0 for the last section is a filler: `last ||` below skips the comparison with it.
        const std::int32_t upper = last ? 0 : sections[s + 1]->loadAddress;
        for (const SymbolEntry& entry : table.entries()) {
            // With loads out of order a range can be empty or overlap another: loads 30 then 10
            // leave the first section nothing, as no value is above 30 and below 10.
            if (entry.value > section.loadAddress && (last || entry.value < upper)) {
                text += std::string(13, ' ') + std::string(entry.name.view()) +
                        std::string(6, ' ') +
                        formatHex(static_cast<std::uint32_t>(entry.value), 4) + "\r\n";
            }
        }
    }
    return text + dashes;
}

std::string randomName(Random& random) {
    static const char* const pool[] = {"ALPHA ", "BETA  ", "alpha ", "X     ",
                                       "TABLE ", "COUNT ", "A1B2C3", "SYM   "};
    // The pool is small so that names repeat within a table, and it holds ALPHA and alpha, which
    // differ only in case.
    return pool[random.below(sizeof pool / sizeof pool[0])];
}

TEST(LoadMap, EqualsTheWalkOfTheWholeTableForEverySection) {
    for (std::uint32_t seed = 1; seed <= 600; ++seed) {
        Random random(seed);
        SymbolTable table;
        Sections sections;
        const int count = random.between(0, 12);
        // Load addresses in any order, repeated, negative or huge: the map takes them as they
        // are. Every other case has them ascending (repeats included), as pass 1 places them.
        const std::int32_t spread = random.chance(4) ? 0x7FFFFFFF : random.between(1, 64);
        std::vector<std::int32_t> loads;
        loads.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            // The largest spread also serves as a flag for raw 32-bit patterns, whose upper half
            // turns negative in the cast. Small spreads make equal loads likely.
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
                // Values within 2 of the load address hit the strict lower bound: the load itself
                // must be left out, the load plus 1 may be listed. The 2LL makes the sum 64 bits
                // wide, so a load near 7FFFFFFF does not overflow.
                const std::int32_t value = random.chance(3)
                                               ? random.between(load - 2LL, load + 2LL)
                                               : random.between(-spread - 2LL, spread + 2LL);
                table.append(SymbolEntry{randomName(random), value});
            }
        }
        std::string map;
        appendLoadMap(map, sections, table);
        // The seed alone sets up the generator, so the number printed on failure is enough to
        // repeat the case.
        ASSERT_EQ(map, plainLoadMap(sections, table)) << "seed " << seed;
    }
}

TEST(LoadMap, OfALoadedProgramEqualsTheWalk) {
    // Sections without end records share a load address; a symbol sits at a load address.
    RunState state;
    state.startAddress = state.nextSectionAddress = 0x4000;
    loadObjectText(state, "HONE   000000000020\nDA1    000010A2    000000A3    00001F\nE\n"
                          "HTWO   000000000010\nDB1    000004\n"
                          "HTHREE000000000008\nDC1    000007C2    000008\nE\n"
                          "HFOUR  000000000004\nDD1    000002\nE\n");
    // TWO has no end record, so THREE loads at 4020 as well. That leaves TWO an empty range, and
    // its symbol B1 at 4024 is listed under THREE.
    EXPECT_EQ(loadMapOf(state), plainLoadMap(state.SectionList, state.ExternalSymbolTable));
}

} // namespace
} // namespace zendrel
