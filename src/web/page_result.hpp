// A run as the browser page reads it: the few members it shows as they are (status, console,
// diagnostics, sections: the start of the run's JSON document), and the many rows of a large
// program (symbols, modification records, the dump) as plain arrays, which the page takes out of
// the core's memory as typed arrays with one copy each, with no text to make or parse.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/loader.hpp"

namespace zendrel {

struct PageResult {
    // {"version":1,"status":..,"console":..,"errors":..,"diagnostics":[..],"warningCount":..,
    //  "startAddress":..,"executionAddress":..,"sections":[..],"reportFile":..,"report":true,
    //  "dumpFirst":..,"dumpRows":..}: the members of the run's JSON document of the same names
    // (driver/result_json.hpp); "report" says whether the run wrote its report, whose bytes the
    // page reads from the disk; the dump's first row address and its count of rows of 16.
    std::string head;

    // The load map's symbols, in its order: symbol i's name is the bytes of symbolNames from
    // symbolNameAt[i] to symbolNameAt[i + 1], its section's place in "sections" symbolSection[i].
    std::string symbolNames;
    std::vector<std::uint32_t> symbolNameAt{0};
    std::vector<std::uint32_t> symbolSection;
    std::vector<std::int32_t> symbolAddress;

    // The modification records applied, in the order applied: the field's address in the image
    // (from its section's "imageAddress", as the dump shows it) and
    // half-byte count, the record's section (its place in "sections") and line; and, once
    // addRecordTexts has made them, its line of the relocation listing (recordText from
    // recordTextAt[i] to recordTextAt[i + 1]).
    std::vector<std::uint32_t> recordAddress;
    std::vector<std::uint8_t> recordHalfBytes;
    std::vector<std::uint32_t> recordSection;
    std::vector<std::uint32_t> recordLine;
    std::string recordText;
    std::vector<std::uint32_t> recordTextAt{0};

    // The dump's cells, 16 a row from "dumpFirst": each byte, and what the cell shows (dumpKind).
    std::vector<std::uint8_t> dumpBytes;
    std::vector<std::uint8_t> dumpKinds;
};

// What a dump cell shows, as dumpKinds holds it.
enum class DumpKind : std::uint8_t { Byte = 0, Reserved = 1, Outside = 2 };

// The page's result of `result` (without the records' texts), with what the run wrote on the
// console and the error stream; `wroteReport` says whether the report file is on the disk.
PageResult pageResult(const RunResult& result, std::string_view console, std::string_view errors,
                      bool wroteReport);

// Makes the records' lines of the relocation listing: a tenth of a large run's time, so the page
// shows the run first and asks for them afterwards.
void addRecordTexts(PageResult& page, const LinkedProgram& linked);

} // namespace zendrel
