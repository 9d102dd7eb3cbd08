// Random whole object programs, as an assembler would write them and as a careless one might:
// one to three files of one to three sections each, with define, refer (by number and by bare
// name), text and modification records of every field width, sign and form, end records with and
// without an address. Most link; some fail as such programs do (a field outside its section's
// buffer, say), which callers skip.
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "test_helpers.hpp"

namespace zendrel::testing {

struct RandomProgram {
    std::vector<std::string> files; // the text of each file, in load order
    std::int64_t length = 0;        // the sum of the section lengths
};

// The widest field the generator writes, in half-bytes: wider than a word, so that the
// sign-extended arithmetic of wide fields is covered too.
inline constexpr std::uint32_t widestRandomField = 12;

inline RandomProgram randomProgram(Random& random, std::uint32_t serial) {
    RandomProgram program;
    const int fileCount = random.between(1, 3);
    // Every section's name and symbol, so that records can name those of other sections.
    std::vector<std::string> names;
    struct Planned {
        std::string name;
        std::uint32_t length;
        std::vector<std::string> symbols;
    };
    std::vector<std::vector<Planned>> plan(static_cast<std::size_t>(fileCount));
    for (auto& file : plan) {
        const int sections = random.between(1, 3);
        for (int s = 0; s < sections; ++s) {
            Planned section;
            section.name =
                "S" + hex(serial % 0x100, 2) + hex(static_cast<std::uint32_t>(names.size()), 3);
            section.length = random.chance(8) ? random.below(1600) : random.below(120);
            names.push_back(section.name);
            const int symbols = random.between(0, 4);
            for (int d = 0; d < symbols; ++d) {
                section.symbols.push_back("Y" + hex(static_cast<std::uint32_t>(names.size()), 5));
                names.push_back(section.symbols.back());
            }
            program.length += section.length;
            file.push_back(section);
        }
    }
    for (const auto& file : plan) {
        std::string text;
        for (const Planned& section : file) {
            const std::string lineEnd = random.chance(4) ? "\r\n" : "\n";
            text += headerLine(section.name, section.length) + lineEnd;
            if (!section.symbols.empty()) {
                std::string define = "D";
                for (const std::string& symbol : section.symbols) {
                    define += symbol + hex(random.below(section.length + 1), 6);
                }
                text += define + lineEnd;
            }
            // Refer entries 02 on, each naming some section or symbol of the program.
            std::vector<std::string> referred;
            const bool byNumber = !random.chance(3);
            if (byNumber) {
                std::string refer = "R";
                const int entries = random.between(0, 6);
                for (int r = 0; r < entries; ++r) {
                    referred.push_back(
                        names[random.below(static_cast<std::uint32_t>(names.size()))]);
                    refer += hex(static_cast<std::uint32_t>(r + 2), 2) + referred.back();
                }
                text += refer + lineEnd;
            }
            // Text: runs of bytes with gaps between them (reserved space), in records of at most
            // 30 bytes, now and then one that overlaps an earlier one.
            std::vector<bool> stored(section.length, false);
            for (std::uint32_t at = 0; at < section.length;) {
                if (random.chance(5)) {
                    at += random.between(1, 12);
                    continue;
                }
                const std::uint32_t count =
                    std::min<std::uint32_t>(random.between(1, 30), section.length - at);
                std::string record = recordLine('T', hex(at, 6), hex(count, 2));
                for (std::uint32_t b = 0; b < count; ++b) {
                    record += hex(random.below(256), 2);
                }
                text += record + lineEnd;
                std::fill_n(stored.begin() + at, count, true);
                at += random.chance(10) ? count / 2 : count;
            }
            // Modification records: mostly in slots of eight bytes that do not overlap, a field
            // now and then given again with another sign, or anywhere at all.
            const int records = section.length < 8 ? random.between(0, 2) : random.between(0, 8);
            std::vector<std::string> given;
            std::set<std::uint32_t> usedSlots;
            for (int m = 0; m < records; ++m) {
                if (!given.empty() && random.chance(4)) {
                    std::string again =
                        given[random.below(static_cast<std::uint32_t>(given.size()))];
                    again[9] = again[9] == '+' ? '-' : '+';
                    text += again + lineEnd;
                    continue;
                }
                const std::uint32_t halfBytes = random.below(widestRandomField + 1);
                const std::uint32_t bytes = (halfBytes + 1) / 2;
                std::uint32_t address = 0;
                if (random.chance(10) || section.length < 8) {
                    address = random.below(std::max<std::uint32_t>(section.length, 1));
                } else {
                    // A slot whose bytes text records stored, when a few tries find one.
                    std::uint32_t slot = 0;
                    for (int tries = 0; tries < 4; ++tries) {
                        slot = random.below(section.length / 8);
                        address = 8 * slot + random.below(3);
                        if (std::all_of(stored.begin() + address,
                                        stored.begin() + std::min(address + bytes, section.length),
                                        [](bool b) { return b; })) {
                            break;
                        }
                    }
                    if (!usedSlots.insert(slot).second) {
                        continue; // a slot takes one field, or they would overlap
                    }
                }
                if (address + bytes > std::max<std::uint32_t>(1024, section.length)) {
                    continue;
                }
                const char sign = random.chance(20) ? '?' : (random.chance(2) ? '+' : '-');
                std::string record = recordLine('M', hex(address, 6), hex(halfBytes, 2));
                record += sign;
                if (!referred.empty() && random.chance(2)) {
                    record += hex(random.below(static_cast<std::uint32_t>(referred.size())) + 2, 2);
                } else if (byNumber && random.chance(3)) {
                    record += "01";
                } else {
                    record += random.chance(4)
                                  ? section.name
                                  : names[random.below(static_cast<std::uint32_t>(names.size()))];
                }
                given.push_back(record);
                text += record + lineEnd;
            }
            text += random.chance(3) ? "E" : "E" + hex(random.below(section.length + 1), 6);
            text += lineEnd;
        }
        program.files.push_back(text);
    }
    return program;
}

} // namespace zendrel::testing
