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
#include <utility>
#include <vector>

#include "test_helpers.hpp"

namespace zendrel::testing {

struct RandomProgram {
    std::vector<std::string> files; // the text of each file, in load order
    std::int64_t length = 0;        // the sum of the section lengths
    // Each file's sections' names, and every symbol a define record gives, in the files' order.
    std::vector<std::vector<std::string>> sections;
    std::vector<std::string> symbols;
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
        program.sections.emplace_back();
        for (const Planned& section : file) {
            program.sections.back().push_back(section.name);
            program.symbols.insert(program.symbols.end(), section.symbols.begin(),
                                   section.symbols.end());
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

// A run of a random program with libraries and loader commands: the files given as inputs and the
// others as libraries (by -l or by a LIBRARY command), and a commands file of random INCLUDE,
// DELETE, CHANGE, NOCALL and LIBRARY lines (names of the program's, a few of them unknown),
// with comments, blank lines and command words in any case.
struct RandomLinkRun {
    std::vector<std::pair<std::string, std::string>> files; // every file's name and text
    std::vector<std::string> arguments;                     // without -a and the outputs
    std::string commands;                                   // the commands file's text, or ""
};

// What a run leaves out: faults known and being mended, each left out until its fix lands.
struct LeftOut {
    bool libraryEndAddresses = false; // the libraries' end records give no address
    bool nocall = false;              // no NOCALL command
    bool fieldsPastTheEnd = false;    // no modification record at or past its section's end
    bool deletedEntries = false;      // no DELETE of a section whose end record gives an address
};

// The text without the modification records that begin at or past their section's length.
inline std::string withoutFieldsPastTheEnd(const std::string& text) {
    std::string kept;
    std::uint32_t length = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
        const std::string line = text.substr(at, end - at);
        at = end;
        if (line[0] == 'H' && line.size() >= 19) {
            length = static_cast<std::uint32_t>(std::stoul(line.substr(13, 6), nullptr, 16));
        } else if (line[0] == 'M' && line.size() >= 7 &&
                   std::stoul(line.substr(1, 6), nullptr, 16) >= length) {
            continue;
        }
        kept += line;
    }
    return kept;
}

inline RandomLinkRun randomLinkRun(Random& random, const RandomProgram& program,
                                   LeftOut leftOut = {}) {
    RandomLinkRun run;
    std::vector<std::string> libraries;
    for (std::size_t f = 0; f < program.files.size(); ++f) {
        const bool library = f > 0 && random.chance(2);
        const std::string name = (library ? "lib" : "p") + std::to_string(f) + ".obj";
        std::string text = program.files[f];
        if (library && leftOut.libraryEndAddresses) {
            for (std::size_t at = text.find("\nE"); at != std::string::npos;
                 at = text.find("\nE", at + 1)) {
                text.erase(at + 2, text.find_first_of("\r\n", at + 1) - (at + 2));
            }
        }
        if (leftOut.fieldsPastTheEnd) {
            text = withoutFieldsPastTheEnd(text);
        }
        run.files.emplace_back(name, text);
        if (library) {
            libraries.push_back(name);
        } else {
            run.arguments.push_back(name);
        }
    }
    std::vector<std::string> names = program.symbols;
    for (const auto& file : program.sections) {
        names.insert(names.end(), file.begin(), file.end());
    }
    const auto anyName = [&]() -> std::string {
        if (random.chance(12) || names.empty()) {
            return "ZZ" + hex(random.below(16), 1); // defined nowhere
        }
        return names[random.below(static_cast<std::uint32_t>(names.size()))];
    };
    // Whether the section `name` has an end record that gives an address.
    const auto givesEntry = [&](const std::string& name) {
        for (const auto& file : run.files) {
            const std::size_t header = file.second.find("H" + name);
            if (header != std::string::npos && (header == 0 || file.second[header - 1] == '\n')) {
                const std::size_t end = file.second.find("\nE", header);
                return end != std::string::npos && end + 3 < file.second.size() &&
                       file.second[end + 3] != '\n' && file.second[end + 3] != '\r';
            }
        }
        return false;
    };
    const auto word = [&](std::string text) {
        if (random.chance(4)) {
            for (char& c : text) {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return text;
    };
    std::string& commands = run.commands;
    const bool withCommands = random.chance(2);
    for (const std::string& library : libraries) {
        if (withCommands && random.chance(2)) {
            commands += word("LIBRARY") + " " + library + "\n";
        } else {
            run.arguments.insert(run.arguments.end(), {"-l", library});
        }
    }
    const int lines = withCommands ? random.between(0, 5) : 0;
    for (int l = 0; l < lines; ++l) {
        switch (random.below(6)) {
        case 0: {
            // A section of a library (or of an input, or unknown), named with its file.
            const std::size_t f = random.below(static_cast<std::uint32_t>(run.files.size()));
            const auto& sections = program.sections[f];
            const std::string name =
                random.chance(6)
                    ? anyName()
                    : sections[random.below(static_cast<std::uint32_t>(sections.size()))];
            commands += word("INCLUDE") + " " + name + "(" + run.files[f].first + ")\n";
            break;
        }
        case 1: {
            const std::string name = anyName();
            if (leftOut.deletedEntries && givesEntry(name)) {
                break;
            }
            commands += "  " + word("DELETE") + "  " + name + "\n";
            break;
        }
        case 2:
            commands += word("CHANGE") + " " + anyName() + "," +
                        (random.chance(3) ? "ZNEW" + hex(random.below(4), 1) : anyName()) + "\n";
            break;
        case 3: {
            if (leftOut.nocall) {
                break;
            }
            std::string nocall = word("NOCALL") + " " + anyName();
            for (int more = random.between(0, 2); more > 0; --more) {
                nocall += "," + anyName();
            }
            commands += nocall + "\n";
            break;
        }
        case 4:
            commands += random.chance(2) ? "* a comment\n" : "\n";
            break;
        default:
            if (!libraries.empty()) {
                commands += word("LIBRARY") + " " +
                            libraries[random.below(static_cast<std::uint32_t>(libraries.size()))] +
                            "\n";
            }
            break;
        }
    }
    if (withCommands) {
        run.files.emplace_back("cmds.txt", commands);
        run.arguments.insert(run.arguments.end(), {"-c", "cmds.txt"});
    }
    return run;
}

} // namespace zendrel::testing
