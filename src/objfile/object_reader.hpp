// Pass 1: an object program's text split into record lines, each applied by its record letter to
// the run state (a header creates a section, define, refer and text records fill it, modification
// records are kept for pass 2, an end record moves the load address on).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/disk_interface.hpp"
#include "common/limits.hpp"
#include "objfile/run_state.hpp"

namespace zendrel {

// Pass 1 over one object program whose bytes, exactly as stored in its file `fileName`, are
// `fileBytes`; they are kept in `state.files` for the rest of the run. Sets currentPass to 1, reads
// the bytes as text (every CR dropped; a Ctrl-Z or a NUL ends the text) and applies its records
// line by line to `state`. Raises a Failure at the first record that cannot be applied, the
// effects of the records before it kept, its diagnostic placed on the record's line (and, for a
// name entered twice, with a note where it was entered first). The sections a DELETE of
// `state.nameCommands` names are not read at all (their lines are skipped); the names its CHANGE
// commands rename are entered under their new names. With `state.indexInputs`, the text's
// sections (deleted ones too) are indexed as they are read, into `state.inputIndex` (with
// `state.keepInputIndex`), or each marked in `state.inputsFound` once complete and let go.
void loadObjectText(RunState& state, std::string fileBytes, std::string fileName = {});

// Pass 1 over the file `fileName`, its text read through `disk`. Raises "Could not read from
// specified file." when it cannot be read, "Input Exceeds 256 MiB" when its text holds more than
// `limit` bytes (then nothing of it has been applied). The diagnostic of any failure names the
// file.
void loadObjectFile(RunState& state, DiskInterface& disk, const std::string& fileName,
                    std::size_t limit = maximumInputText);

// The whole of pass 1: sets nextSectionAddress to startAddress and loads every file in order,
// their texts together at most `limit` bytes. The first failure ends it; the files after the
// failing one are not read.
void readObjectFiles(RunState& state, DiskInterface& disk,
                     const std::vector<std::string>& fileNames,
                     std::size_t limit = maximumInputText);

// Reads the library file `fileName` through `disk` and keeps its bytes in `state.files`, applying
// none of its records; returns its position there. Fails as loadObjectFile does when it cannot be
// read (one that does not exist as DiagnosticKind::LibraryMissing) or would bring the files'
// texts together past `limit`; `namedBy`, the word of the
// command that named it (LIBRARY, INCLUDE), puts the file's name in the diagnostic, for the
// caller to place it at the command. An empty or NUL-only library is warned, as is text after
// the stop that ends its text.
std::uint32_t readLibraryFile(RunState& state, DiskInterface& disk, const std::string& fileName,
                              std::size_t limit = maximumInputText, const char* namedBy = nullptr);

// How much text the files of `state` (input files, libraries and commands files) hold together:
// what counts against the input limit.
std::size_t inputTextRead(const RunState& state);

// Keeps `warning` among the run's warnings, if the run takes one more (only counted past the
// most it shows).
void keepRunWarning(RunState& state, Diagnostic warning);

// Pass 1 over one section of a file already in `state.files` (position `file`): the record lines
// of its text from byte `begin` (the header's line, line `headerLine`) up to byte `end`, read as
// loadObjectText reads a whole file's. A section loaded `bySearch` (for a symbol it defines)
// keeps the execution address as it was: its end record's address is kept in the section only,
// with a warning.
void loadObjectSection(RunState& state, std::uint32_t file, std::size_t begin, std::size_t end,
                       std::uint32_t headerLine, bool bySearch = false);

} // namespace zendrel
