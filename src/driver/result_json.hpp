// A run's result as JSON, the form the browser page reads it in and --json writes it in (its
// schema is docs/run.schema.json). Every string is bytes, each byte
// one character (the Latin-1 reading of the bytes), so that the page gets the console, standard
// error and the report byte for byte whatever they hold. The console and standard error are
// what the command prints, input bytes escaped as on a terminal (common/terminal_text); so are a
// diagnostic's texts, which are given as the command shows them; the report and the names of
// sections and symbols are the run's bytes as they are.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "driver/json_object.hpp"
#include "driver/loader.hpp"

namespace zendrel {

// The version of the document's form, its "version" member: raised when a member changes its
// meaning or goes away (a member added keeps it).
inline constexpr int resultJsonVersion = 1;

// The members a run's document begins with, written into `object` (open on `json`): "version",
// "status", "console", "errors", "diagnostics", "warningCount", "startAddress",
// "executionAddress" and "sections", as described below.
void appendRunSummary(JsonObject& object, std::string& json, const RunResult& result,
                      std::string_view console, std::string_view errors);

// The whole result, with what the run wrote on the console and on the error stream:
//   {"version":1,"status":0,"console":"...","errors":"...","diagnostics":[...],"warningCount":0,
//    "startAddress":4096,"executionAddress":4096,"sections":[...],"symbols":[...],
//    "relocations":[...],"image":{...},"reportFile":"outfile","report":"..." or null}
// "warningCount" is the run's count of warnings, with which standard error ends ("3 warnings").
// A diagnostic is {"severity":"error","file":..,"line":..,"column":..,"message":..,"quoted":..,
// "caret":..,"mark":[from,to],"notes":[...]}: the file and message shown escaped; "quoted" the
// record's line as the command quotes it (escaped, a long one cut to its window with `...`),
// "caret" the line under it up to and with the caret ("" without a column), "mark" the bytes of
// "quoted" that show the column's character (from = to: past the line's end); a section
// {"name","file","address","imageAddress","length","reserved":[[from,to],...]}: "address" its
// load address (where its symbols are counted from, as the load map shows it), "imageAddress"
// where its bytes begin in the image and the report's dump (MemoryImage::sectionStarts: the
// same, unless an earlier section had no end record or two), "reserved" the runs of its bytes
// no text record stored, in the image's addresses; a symbol
// {"name","section","address"}; a relocation {"section","file","line","address",
// "halfBytes","sign","symbol","value","before","after","text"}. Numbers are the values as they
// are (addresses are not written in hex). "image" is the loaded range of memory,
// {"address":4096,"bytes":"4B1010..","states":"LLLR.."}: from the start address to the end of
// the last section, two hex digits a byte and one letter a state (L stored by a text record, R
// reserved); empty for a run that did not link.
// "report" is `report`, the bytes of the file the run wrote its report to, when it wrote one.
std::string resultJson(const RunResult& result, std::string_view console, std::string_view errors,
                       std::optional<std::string_view> report);

} // namespace zendrel
