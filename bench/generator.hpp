#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zendrel::bench {

// The shape of one generated program set. The sizes grow in proportion to `scale`: scale 16 is
// the largest set that still fits the machine's 1 MiB memory, and scale 1 uses a sixteenth of it.
struct ProgramShape {
    int scale = 1;
    int files = 8;
    int sections = 0;      // 256 per unit of scale
    int symbols = 0;       // defined symbols (D records), 6,250 per unit of scale
    int modifications = 0; // M records, 12,500 per unit of scale
    int referencesPerSection = 12;
    std::int32_t startAddress = 0x100;
};

ProgramShape shapeForScale(int scale);

// What the generator wrote, for the benchmark's table and its sanity checks.
struct GeneratedSet {
    std::vector<std::string> fileNames; // in load order
    std::int64_t inputBytes = 0;
    std::int64_t loadedBytes = 0;   // sum of the section lengths
    std::int64_t listedSymbols = 0; // symbols the load map lists (those not at offset 0)
    int sections = 0;
    int symbols = 0;
    int modifications = 0;
    int externalReferences = 0; // R entries naming a symbol of another file
};

// The object programs of `shape` as texts, one per file, with what they hold (file names empty).
GeneratedSet generateTexts(const ProgramShape& shape, std::vector<std::string>& texts);

// Writes a valid, linkable set of object programs into `directory` (which must exist): every
// record well formed, every section inside memory from `startAddress`, every reference resolved.
// The output depends on the shape alone.
GeneratedSet generatePrograms(const ProgramShape& shape, const std::string& directory);

// The hostile inputs: one file `name` in `directory` of one section for each of `names`, each a
// header of length 0 and an end record; with `textPastLength` a text record between them stores
// one byte at 3FF, past the length but inside the section's 1024 positions. Valid at any start
// address; the load map lists no symbol.
GeneratedSet generateSections(const std::vector<std::string>& names, bool textPastLength,
                              const std::string& directory, const std::string& name);

// The inputs that once made memory or standard error grow far past the input, each one file
// `name` in `directory`, valid at any start address and linking cleanly:
// - one refer record of 101 entries all numbered 02 (100 warnings of a number given again, each
//   quoting the record), padded with blanks to `lineBytes`;
// - `records` modification records that name their symbol (M00000006+N00012), in one section of
//   4 KiB that defines the 1,000 names they use and loads the bytes of their fields;
// - `records` refer records of 12 entries each, their numbers repeating, in one section.
GeneratedSet generateLongReferRecord(std::size_t lineBytes, const std::string& directory,
                                     const std::string& name);
GeneratedSet generateNamedModifications(int records, const std::string& directory,
                                        const std::string& name);
GeneratedSet generateReferRecords(int records, const std::string& directory,
                                  const std::string& name);

// Library runs, each two files, `main.obj` (a program of one section) and `lib.obj` (the library):
// - a program that needs `needed` of the library's `sections` sections, every
//   (sections / needed)-th one, each a 64-byte section with two text records, two defined
//   symbols and two modification records;
// - a library of `sections` sections each of which needs the next, and a program that needs the
//   first.
// Both link cleanly at any start address that leaves room, the library given with -l or as an
// input.
GeneratedSet generateLibraryProgram(int sections, int needed, const std::string& directory);
GeneratedSet generateLibraryChain(int sections, const std::string& directory);

// `count` distinct six-character names: a letter, then five base-36 digits of 0, 1, 2, ...
std::vector<std::string> ordinaryNames(int count);
// `count` distinct six-character names (digits and capitals) whose hash under the symbol table's
// old fixed key has bits 8 to 17 all zero: with that key they would all have started their probes
// in the same 256 slots of a table of 2^18, and made one long run. The first such names in the
// order of ordinaryNames' digits; about a second of search for 120,000.
std::vector<std::string> collidingNames(int count);

} // namespace zendrel::bench
