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

} // namespace zendrel::bench
