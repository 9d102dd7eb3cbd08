/*
 * Builds object programs as text in memory and stores them as files for the benchmarks. The main
 * set comes from generateTexts, which first plans sections, symbols and references and only then
 * writes records, so a reference can name a symbol of a later file; generatePrograms puts its
 * texts on disk. The other generators each build one special input, a single file or a program
 * with a library, from the same name and hex helpers. Pseudo-random choices come from one seeded
 * sequence, so the order of the draws is part of the output.
 */
#include "generator.hpp"

#include <algorithm>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <vector>

namespace zendrel::bench {

namespace {

// 1 MiB; generateTexts refuses a set whose last section would end beyond it.
constexpr std::int64_t memorySize = 0x100000;
constexpr int maxTextBytes = 30; // per text record, as assemblers write them
constexpr int definesPerLine = 6;
constexpr int referencesPerLine = 8;

// Appends the low `digits` hex digits of the value, the highest first, padded with zeros: 26 in 2
// digits gives 1A. Higher digits are dropped without notice, so a caller must choose a wide enough
// field. `digits` must be 1 to 8, since a larger count would shift a 32-bit value too far.
void appendHex(std::string& out, std::uint32_t value, int digits) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        out.push_back(hex[(value >> static_cast<unsigned>(shift)) & 0xFU]);
    }
}

// Six-character names: a letter, then five base-36 digits of the number.
std::string makeName(char letter, int number) {
    static constexpr char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string name(6, letter);
    // Fills from the right and stops before index 0, which keeps the letter. Number 37 with S
    // gives S00011. Names stay distinct for numbers below 36^5 = 60,466,176; beyond that the
    // leading digits are lost and names repeat.
    for (int i = 5; i >= 1; --i) {
        name[static_cast<std::size_t>(i)] = digits[number % 36];
        number /= 36;
    }
    return name;
}

// The plan of one section, filled in before any text is written. The position in `references`
// fixes the number a modification record uses: index 0 is reference 02, index 1 is 03.
struct Section {
    int file = 0;
    std::string name;
    std::uint32_t length = 0;
    std::vector<std::pair<int, std::uint32_t>> symbols; // symbol number, offset
    std::vector<std::string> references;                // numbers 2, 3, ... in order
};

class Random {
  public:
    explicit Random(std::uint64_t seed) : engine_(seed) {}
    // A number from 0 to bound - 1 (the same on every platform, unlike the distributions).
    std::uint32_t below(std::uint32_t bound) {
        // The standard fixes the engine's output for a given seed, and the remainder adds nothing
        // that depends on the library. The bound must not be 0.
        return static_cast<std::uint32_t>(engine_() % bound);
    }

  private:
    std::mt19937_64 engine_;
};

void writeFile(const std::string& path, const std::string& text) {
    // Binary mode keeps the line ends as they were built, LF in some files and CR LF in others, on
    // platforms that would translate them.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        throw std::runtime_error("cannot create " + path);
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The file is closed before `written` is looked at, so the handle is released on a short write
    // too. The result of fclose counts because buffered bytes may reach the disk, and fail, only
    // then.
    if (std::fclose(file) != 0 || !written) {
        throw std::runtime_error("cannot write " + path);
    }
}

} // namespace

// Scale 16 gives 4,096 sections, 100,000 symbols and 200,000 modification records. The number of
// files and the references per section stay the same at each scale.
ProgramShape shapeForScale(int scale) {
    if (scale < 1 || scale > 16) {
        throw std::invalid_argument("scale must be 1 to 16");
    }
    ProgramShape shape;
    shape.scale = scale;
    shape.sections = 256 * scale;
    shape.symbols = 6250 * scale;
    shape.modifications = 12500 * scale;
    return shape;
}

// Works in passes over the planned sections: lengths, symbols, references, then the records. The
// shape must have at least one file, section and symbol. Adding, removing or moving a call to
// `random` changes the bytes generated after it.
GeneratedSet generateTexts(const ProgramShape& shape, std::vector<std::string>& texts) {
    // Only the scale enters the seed: two shapes of equal scale draw the same sequence, even if
    // their other fields differ.
    Random random(0x5EC7104ULL + static_cast<std::uint64_t>(shape.scale));
    const int n = shape.sections;
    std::vector<Section> sections(static_cast<std::size_t>(n));
    GeneratedSet set;

    // Lengths: mostly short sections, every 64th one longer than the 1024 bytes of a small
    // section's buffers. About 240 bytes on average, so scale 16 fills about 94% of memory.
    std::int64_t total = 0;
    for (int i = 0; i < n; ++i) {
        Section& s = sections[static_cast<std::size_t>(i)];
        // Rounding down keeps the file numbers in ascending order, so each file holds a run of
        // neighbouring sections. With 256 sections and 8 files, section 31 goes to file 0 (248 /
        // 256) and section 32 to file 1. The product is taken in 64 bits so that it cannot
        // overflow an int.
        s.file = static_cast<int>(static_cast<std::int64_t>(i) * shape.files / n);
        s.name = makeName('C', i);
        // Gives 1024 to 2047 bytes for the long sections and 32 to 400 for the others. The minimum
        // of 32 matters below: the first text record is then a full 30 bytes, and there is room
        // for a 3-byte field.
        s.length = i % 64 == 63 ? 1024 + random.below(1024) : 32 + random.below(369);
        total += s.length;
    }
    // Checked before any record is built, since the lengths alone decide whether the sections fit.
    if (shape.startAddress + total > memorySize) {
        throw std::runtime_error("generated sections do not fit in memory");
    }
    set.loadedBytes = total;

    // Defined symbols, spread evenly over the sections; one in sixteen at offset 0, which the
    // load map leaves out.
    for (int k = 0; k < shape.symbols; ++k) {
        // Symbol k belongs to section k * n / symbols. At scale 1, symbols 0 to 24 fall in section
        // 0 and symbol 25 in section 1 (6400 / 6250). The reference pass repeats this formula to
        // find a symbol's owner, so the two must change together.
        Section& s =
            sections[static_cast<std::size_t>(static_cast<std::int64_t>(k) * n / shape.symbols)];
        const std::uint32_t offset = k % 16 == 5 ? 0 : random.below(s.length);
        s.symbols.emplace_back(k, offset);
        // Tests the offset itself and not k, because a random offset can be 0 as well.
        set.listedSymbols += offset > 0 ? 1 : 0;
    }

    // References: mostly symbols of other files, some section names, a few of the same file.
    for (Section& s : sections) {
        for (int r = 0; r < shape.referencesPerSection; ++r) {
            const auto choice = random.below(8);
            if (choice == 0) {
                // May pick the section itself, and the same name may be drawn twice for one
                // section; both are left in the list.
                const Section& other = sections[random.below(static_cast<std::uint32_t>(n))];
                s.references.push_back(other.name);
                set.externalReferences += other.file != s.file ? 1 : 0;
            } else {
                const int k =
                    static_cast<int>(random.below(static_cast<std::uint32_t>(shape.symbols)));
                // Finds the file of symbol k by the same division that placed it, which saves a
                // search through the sections.
                const Section& owner = sections[static_cast<std::size_t>(
                    static_cast<std::int64_t>(k) * n / shape.symbols)];
                // Must use the letter S and the number k exactly as the D records do, or the
                // reference would resolve to nothing.
                s.references.push_back(makeName('S', k));
                set.externalReferences += owner.file != s.file ? 1 : 0;
            }
        }
    }

    // Drops whatever the caller's vector held; the texts are then built by appending.
    texts.assign(static_cast<std::size_t>(shape.files), std::string());
    for (int i = 0; i < n; ++i) {
        const Section& s = sections[static_cast<std::size_t>(i)];
        std::string& out = texts[static_cast<std::size_t>(s.file)];
        const char* eol = s.file % 2 == 1 ? "\r\n" : "\n"; // every other file has CR LF line ends

        out += 'H';
        out += s.name;
        // The start address is 0, so the addresses in the D, T and M records of this section are
        // offsets from its beginning.
        out += "000000";
        appendHex(out, s.length, 6);
        out += eol;

        // Takes the symbols six at a time: 25 symbols give four full lines and one with a single
        // entry. A section without symbols gets no D line.
        for (std::size_t d = 0; d < s.symbols.size(); d += definesPerLine) {
            out += 'D';
            for (std::size_t j = d; j < s.symbols.size() && j < d + definesPerLine; ++j) {
                out += makeName('S', s.symbols[j].first);
                appendHex(out, s.symbols[j].second, 6);
            }
            out += eol;
        }

        for (std::size_t r = 0; r < s.references.size(); r += referencesPerLine) {
            out += 'R';
            for (std::size_t j = r; j < s.references.size() && j < r + referencesPerLine; ++j) {
                // Numbering starts at 02 because 01 stands for the section itself. Twelve
                // references become 02 to 0D on lines of eight and four. Two hex digits leave room
                // for 254 references at most.
                appendHex(out, static_cast<std::uint32_t>(j + 2), 2);
                out += s.references[j];
            }
            out += eol;
        }

        // Text records over the whole section, with an occasional gap left reserved (never the
        // first record's bytes, so that every section has a field the records below can patch).
        std::vector<bool> loaded(s.length, false);
        for (std::uint32_t position = 0; position < s.length;) {
            // The last record takes what remains: a section of 100 bytes is cut into 30, 30, 30
            // and 10.
            const std::uint32_t count = std::min<std::uint32_t>(maxTextBytes, s.length - position);
            // A later record is left out with a chance of one in twelve. Position 0 is tested
            // first, so no number is drawn for it.
            if (position == 0 || random.below(12) != 0) {
                std::fill_n(loaded.begin() + position, count, true);
                out += 'T';
                appendHex(out, position, 6);
                appendHex(out, count, 2);
                for (std::uint32_t b = 0; b < count; ++b) {
                    appendHex(out, random.below(256), 2);
                }
                out += eol;
            }
            // Advances for a skipped record too; its bytes then stay false in `loaded` and form
            // the gap.
            position += count;
        }

        // Modification records: 20-bit address fields (5 half-bytes) and words (6), added or
        // subtracted, for the section itself (01) or one of its references.
        const int first = static_cast<int>(static_cast<std::int64_t>(i) * shape.modifications / n);
        const int last =
            static_cast<int>(static_cast<std::int64_t>(i + 1) * shape.modifications / n);
        // Each field lies on bytes a text record loaded, as in a program that assembles.
        const auto loadedField = [&](std::uint32_t at) {
            return std::all_of(loaded.begin() + at, loaded.begin() + at + 3,
                               [](bool isLoaded) { return isLoaded; });
        };
        for (int m = first; m < last; ++m) {
            // The largest address drawn is length - 3, so the three bytes of the field, which
            // loadedField also reads, end inside the section.
            std::uint32_t address = random.below(s.length - 2);
            // Draws again until the field lies on loaded bytes. This must end, because bytes 0 to
            // 29 are loaded in each section and addresses 0 to 27 therefore qualify.
            while (!loadedField(address)) {
                address = random.below(s.length - 2);
            }
            out += 'M';
            appendHex(out, address, 6);
            out += random.below(2) == 0 ? "05" : "06";
            out += random.below(4) == 0 ? '-' : '+';
            // One record in three refers to the section itself; the rest pick evenly from 2 to the
            // number of references plus 1. That needs at least one reference per section, as the
            // bound would otherwise be 0.
            const std::uint32_t number =
                random.below(3) == 0
                    ? 1
                    : 2 + random.below(static_cast<std::uint32_t>(s.references.size()));
            appendHex(out, number, 2);
            out += eol;
        }
        set.modifications += last - first;

        // Only the very first section names an execution address, its own offset 0; the end
        // records after it are bare.
        out += i == 0 ? "E000000" : "E";
        out += eol;
    }

    for (const std::string& text : texts) {
        set.inputBytes += static_cast<std::int64_t>(text.size());
    }
    set.sections = n;
    set.symbols = shape.symbols;
    return set;
}

GeneratedSet generatePrograms(const ProgramShape& shape, const std::string& directory) {
    std::vector<std::string> texts;
    GeneratedSet set = generateTexts(shape, texts);
    for (int f = 0; f < shape.files; ++f) {
        char name[32];
        // Files are numbered from 1 with two digits, part01.obj to part08.obj for the default
        // shape, so sorting by name gives the load order.
        std::snprintf(name, sizeof name, "part%02d.obj", f + 1);
        const std::string path = directory + "/" + name;
        writeFile(path, texts[static_cast<std::size_t>(f)]);
        set.fileNames.push_back(path);
    }
    return set;
}

GeneratedSet generateSections(const std::vector<std::string>& names, bool textPastLength,
                              const std::string& directory, const std::string& name) {
    std::string text;
    text.reserve(names.size() * (textPastLength ? 34 : 22));
    for (const std::string& section : names) {
        text += 'H';
        text += section;
        text += "000000000000\n";
        if (textPastLength) {
            text += "T0003FF01AB\n";
        }
        text += "E\n";
    }
    GeneratedSet set;
    set.fileNames.push_back(directory + "/" + name);
    writeFile(set.fileNames.back(), text);
    set.inputBytes = static_cast<std::int64_t>(text.size());
    set.sections = static_cast<int>(names.size());
    return set;
}

namespace {

GeneratedSet writeOneFile(const std::string& text, const std::string& directory,
                          const std::string& name, int sections) {
    GeneratedSet set;
    set.fileNames.push_back(directory + "/" + name);
    writeFile(set.fileNames.back(), text);
    set.inputBytes = static_cast<std::int64_t>(text.size());
    set.sections = sections;
    return set;
}

} // namespace

GeneratedSet generateLongReferRecord(std::size_t lineBytes, const std::string& directory,
                                     const std::string& name) {
    // The header gives the section 16 bytes (hex 10), and the refer record is started on the next
    // line.
    std::string text = "HREFER 000000000010\nR";
    for (int entry = 0; entry < 101; ++entry) {
        text += "02";
        text += makeName('R', entry);
    }
    // `lineBytes` counts the R line from its R up to, but not including, the line end. The 101
    // entries already take 1 + 101 * 8 = 809 characters, so a request of 1000 adds 191 blanks and
    // one below 809 adds none.
    const std::size_t lineEnd = std::string("HREFER 000000000010\n").size() + lineBytes;
    if (text.size() < lineEnd) {
        text.append(lineEnd - text.size(), ' ');
    }
    text += "\nE\n";
    return writeOneFile(text, directory, name, 1);
}

GeneratedSet generateNamedModifications(int records, const std::string& directory,
                                        const std::string& name) {
    constexpr int names = 1000;
    std::string text = "HMODS  000000001000\n";
    for (int i = 0; i < names; i += 5) {
        text += 'D';
        for (int j = i; j < i + 5; ++j) {
            text += makeName('N', j);
            // Each name's offset equals its number, 0 to 999, well inside the section's 4096
            // bytes.
            appendHex(text, static_cast<std::uint32_t>(j), 6);
        }
        text += '\n';
    }
    // Every byte of the section loaded, in records of at most FF bytes: a field over bytes no
    // text record loaded would be warned about.
    for (std::uint32_t start = 0; start < 0x1000; start += 0xFF) {
        // 4096 bytes make sixteen records of 255 and a last one of 16.
        const std::uint32_t count = std::min<std::uint32_t>(0xFF, 0x1000 - start);
        text += 'T';
        appendHex(text, start, 6);
        appendHex(text, count, 2);
        text.append(2 * std::size_t{count}, '0');
        text += '\n';
    }
    text.reserve(text.size() + static_cast<std::size_t>(records) * 16 + 64);
    for (int i = 0; i < records; ++i) {
        text += 'M';
        // Fields are 3 bytes wide and 4080 is a multiple of 3, so they lie side by side and start
        // over after 1360 records. The last one covers bytes 4077 to 4079, inside the section.
        appendHex(text, static_cast<std::uint32_t>((i * 3) % 0xFF0), 6);
        text += "06+";
        text += makeName('N', i % names);
        text += '\n';
    }
    text += "E\n";
    GeneratedSet set = writeOneFile(text, directory, name, 1);
    set.modifications = records;
    set.symbols = names;
    return set;
}

GeneratedSet generateReferRecords(int records, const std::string& directory,
                                  const std::string& name) {
    std::string text = "HREFS  000000001000\n";
    // A line is exactly 98 characters: the R, twelve entries of 8, and the line end.
    text.reserve(text.size() + static_cast<std::size_t>(records) * 98 + 8);
    for (int r = 0; r < records; ++r) {
        text += 'R';
        for (int k = 0; k < 12; ++k) {
            const int entry = r * 12 + k;
            // Numbers run from 02 to FB and start over after 250 entries, so they keep to two hex
            // digits however many records are asked for.
            appendHex(text, static_cast<std::uint32_t>(2 + entry % 250), 2);
            text += makeName('S', entry % 99999);
        }
        text += '\n';
    }
    text += "E\n";
    return writeOneFile(text, directory, name, 1);
}

std::vector<std::string> ordinaryNames(int count) {
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        names.push_back(makeName('N', i));
    }
    return names;
}

namespace {

// The symbol table's hash before its key was drawn per process: one fixed key, one round.
std::uint32_t oldFixedHash(const std::string& name) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < name.size() && i < 8; ++i) {
        // Puts the first character in the lowest byte by shifting, so the word does not depend on
        // the machine's byte order. The cast keeps a character above 127 from spreading its sign
        // into the higher bytes.
        word |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
    }
    std::uint64_t x = word ^ 0x9E3779B97F4A7C15ULL;
    x ^= x >> 30U;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27U;
    x *= 0x94D049BB133111EBULL;
    // Returns the upper half of the mixed word. collidingNames selects by this value, so a change
    // to any step here selects other names.
    return static_cast<std::uint32_t>((x ^ (x >> 31U)) >> 32U);
}

} // namespace

std::vector<std::string> collidingNames(int count) {
    static constexpr char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    std::string name(6, '0');
    // Every six-character name of the 36 digits in turn (the last character the fastest).
    for (std::uint64_t n = 0; static_cast<int>(names.size()) < count; ++n) {
        std::uint64_t rest = n;
        for (int i = 5; i >= 0; --i) {
            name[static_cast<std::size_t>(i)] = digits[rest % 36];
            rest /= 36;
        }
        // Something is left after six digits only once n reaches 36^6, when all names have been
        // tried; without this test the search would start over and add duplicates.
        if (rest != 0) {
            throw std::runtime_error("not enough colliding names");
        }
        // Tests bits 8 to 17 of the hash. If the hash spreads evenly, one name in 1024 passes, so
        // 120,000 names take about 123 million tries.
        if (((oldFixedHash(name) >> 8U) & 0x3FFU) == 0) {
            names.push_back(name);
        }
    }
    return names;
}

namespace {

// A library section of 64 bytes, as a routine of a course's library is: two entry points
// besides its name, two text records of 32 bytes, a call to `next` when it is not empty (or a
// word of its own address), and a word that holds its second entry point's address.
void appendLibrarySection(std::string& text, const std::string& name, const std::string& next) {
    // The second character is replaced by E or F: L00012 gets the entry points LE0012 and LF0012.
    // That character is 0 for section numbers below 36^4 = 1,679,616, so up to there nothing is
    // lost and no two names clash.
    const std::string entry = name.substr(0, 1) + "E" + name.substr(2);
    const std::string second = name.substr(0, 1) + "F" + name.substr(2);
    text += "H" + name + "000000000040\n";
    text += "D" + entry + "000003" + second + "000020\n";
    text += next.empty() ? "R\n" : "R02" + next + "\n";
    text += "T000000204B1000000F200303200317200600000000000000000000000000000000000000\n";
    text += "T000020204C00000000000000000000000000000000000000000000000000000000000000\n";
    // Reference 02 exists only when `next` is given; otherwise the field is patched with 01, the
    // section itself.
    text += next.empty() ? "M00000105+01\n" : "M00000105+02\n";
    text += "M00003A06+01\n";
    text += "E\n";
}

// The program: one section that refers to each of `names` and patches a word with each.
std::string programNeeding(const std::vector<std::string>& names) {
    // One 3-byte word for each name.
    const auto length = static_cast<std::uint32_t>(3 * names.size());
    std::string text = "HMAIN  000000";
    appendHex(text, length, 6);
    text += "\n";
    // Refer records of at most 12 entries, numbered from 02 on (at most 254 names).
    for (std::size_t i = 0; i < names.size(); i += 12) {
        text += "R";
        for (std::size_t j = i; j < std::min(names.size(), i + 12); ++j) {
            appendHex(text, static_cast<std::uint32_t>(j + 2), 2);
            text += names[j];
        }
        text += "\n";
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += "M";
        // Word i is patched with reference i + 2: the third name goes to address 000006 under
        // number 04.
        appendHex(text, static_cast<std::uint32_t>(3 * i), 6);
        text += "06+";
        appendHex(text, static_cast<std::uint32_t>(i + 2), 2);
        text += "\n";
    }
    return text + "E000000\n";
}

GeneratedSet writeLibraryRun(const std::string& program, const std::string& library,
                             const std::string& directory, int sections) {
    GeneratedSet set;
    set.fileNames = {directory + "/main.obj", directory + "/lib.obj"};
    writeFile(set.fileNames[0], program);
    writeFile(set.fileNames[1], library);
    set.inputBytes = static_cast<std::int64_t>(program.size() + library.size());
    // The callers pass the number of library sections; the program's own section is not included.
    set.sections = sections;
    return set;
}

} // namespace

GeneratedSet generateLibraryProgram(int sections, int needed, const std::string& directory) {
    std::string library;
    std::vector<std::string> names;
    // The inner max avoids a division by 0, the outer one a step of 0 when more sections are
    // needed than exist. With 1000 sections and 100 needed, the step is 10.
    const int step = std::max(1, sections / std::max(1, needed));
    for (int i = 0; i < sections; ++i) {
        appendLibrarySection(library, makeName('L', i), "");
        // The count is tested as well because the step is rounded down: 10 sections with 3 needed
        // give step 3, which would otherwise pick 0, 3, 6 and 9.
        if (i % step == 0 && static_cast<int>(names.size()) < needed) {
            names.push_back(makeName('L', i));
        }
    }
    return writeLibraryRun(programNeeding(names), library, directory, sections);
}

GeneratedSet generateLibraryChain(int sections, const std::string& directory) {
    std::string library;
    for (int i = 0; i < sections; ++i) {
        // The last section gets an empty `next`, which ends the chain.
        appendLibrarySection(library, makeName('C', i),
                             i + 1 < sections ? makeName('C', i + 1) : std::string());
    }
    // The program names only the first section; each later one is referred to only by the section
    // before it.
    return writeLibraryRun(programNeeding({makeName('C', 0)}), library, directory, sections);
}

} // namespace zendrel::bench
