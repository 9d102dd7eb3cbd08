#include "objfile/object_reader.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/failure.hpp"
#include "common/format_hex.hpp"
#include "common/limits.hpp"
#include "common/messages.hpp"
#include "common/text_end.hpp"
#include "objfile/library_search.hpp"
#include "objfile/loader_commands.hpp"
#include "objfile/name_check.hpp"
#include "objfile/object_locator.hpp"
#include "objfile/records.hpp"

namespace zendrel {

namespace {

std::int32_t wrappingAdd(std::int32_t a, std::uint32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + b);
}

// A 64-bit address in five hex digits or more, with a minus sign when it is negative.
std::string signedHex(std::int64_t value) {
    const std::string digits = formatHex(static_cast<std::uint32_t>(value < 0 ? -value : value), 5);
    return value < 0 ? "-" + digits : digits;
}

// Columns 2-7 of a header line, blanks added up to six characters.
SymbolName headerName(std::string_view line) {
    std::string name(line.substr(1, 6));
    name.resize(6, ' ');
    return name;
}

// Header record on line `line` of file `file`: a new section at the next load address, which
// becomes the current one, under the name the CHANGE commands give it.
ControlSection& placeSection(RunState& state, HeaderRecord header, std::uint32_t file,
                             std::uint32_t line) {
    const SymbolName entered = state.nameCommands.nameOf(SymbolName(header.name));
    if (!(entered == SymbolName(header.name))) {
        state.nameCommands.enteredRenamed(SymbolName(header.name));
    }
    header.name = entered.view();
    if (state.ExternalSymbolTable.contains(header.name)) {
        failDuplicate(header.name, 2);
    }
    // The section lands in the memory image right after every earlier section; it must fit there.
    const std::int64_t start = static_cast<std::int64_t>(state.startAddress) + state.packedLength;
    if (state.startAddress < 0 || start + header.length > memorySize) {
        Failure failure = namedFailure(
            message::sectionExceedsMemory, header.name, 14,
            "its " + formatHex(static_cast<std::uint32_t>(header.length), 4) +
                " bytes would take addresses " + signedHex(start) + ".." +
                signedHex(start + header.length - 1) + ", outside memory 00000..FFFFF");
        failure.diagnostic.kind = DiagnosticKind::SectionExceedsMemory;
        throw failure;
    }
    const SymbolOrigin origin{static_cast<std::uint32_t>(state.SectionList.size()), line, true};
    state.SectionList.push_back(std::make_unique<ControlSection>(
        state.ExternalSymbolTable, state.nextSectionAddress, header, origin));
    state.packedLength += header.length;
    state.SectionList.back()->file = file;
    state.SectionList.back()->headerLine = line;
    return *state.SectionList.back();
}

// End record: the execution address, if it gives one (kept in the section too), and the load
// address of the next section. A section the library search loaded gives none: the program's
// is not a library's.
void endSection(RunState& state, ControlSection& section, const EndRecord& record) {
    if (record.address) {
        section.endAddress = *record.address;
        section.givesEndAddress = true;
        if (!section.loadedBySearch) {
            state.executionAddress = wrappingAdd(state.nextSectionAddress, *record.address);
        }
    }
    state.nextSectionAddress =
        wrappingAdd(state.nextSectionAddress, static_cast<std::uint32_t>(section.length));
}

// A character as a person reads it: 'x', or its code when it does not print.
std::string describeCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 0x20 && byte < 0x7F) {
        return std::string("'") + c + "'";
    }
    if (c == ' ') {
        return "a blank";
    }
    if (c == '\t') {
        return "a tab";
    }
    return "the byte " + formatHex(byte, 2) + " (hex)";
}

// The record line being read: its line number, where it begins in its file's text, and the line
// as RecordLines gives it (valid until the next line is read).
struct RecordLine {
    std::uint32_t line = 0;
    std::size_t start = 0;
    std::string_view text;
};

// A record line kept for a warning given later: its line number and where it begins in the text,
// whose line is read again if the warning is given.
struct KeptRecord {
    std::uint32_t line = 0; // 0: none
    std::size_t start = 0;
};

// What the reading of one file knows of the section being read, for its warnings: its header
// (none before the first) and its end records. A line with a CR inside it is read from a buffer
// that the next such line takes: such a line is kept as a copy.
struct SectionWarnings {
    KeptRecord header;
    std::uint32_t endRecords = 0;
    KeptRecord firstEnd;
};

Diagnostic warningAt(std::uint32_t line, std::uint32_t column, std::string_view source,
                     std::string message, Severity severity = Severity::Warning) {
    Diagnostic warning;
    warning.severity = severity;
    warning.column = column;
    warning.message = std::move(message);
    placeOnLine(warning, line, source);
    return warning;
}

Diagnostic warningAt(std::string_view text, const KeptRecord& record, std::uint32_t column,
                     std::string message, Severity severity = Severity::Warning) {
    return warningAt(record.line, column, recordLineFrom(text, record.start), std::move(message),
                     severity);
}

// Whether the run takes one more warning: past its most, it is only noted that some were left
// out.
bool roomForWarning(RunState& state) {
    return state.warnings.admit();
}

// Keeps one more warning of the run, if it takes one (roomForWarning).
void keepWarning(RunState& state, Diagnostic warning) {
    if (roomForWarning(state)) {
        state.warnings.push_back(std::move(warning));
    }
}

// The slips one record was found to hold, in the order of their columns, as a reader meets them.
void keepRecordWarnings(RunState& state, const RecordLine& record, RecordWarnings found) {
    std::stable_sort(
        found.begin(), found.end(),
        [](const RecordWarning& a, const RecordWarning& b) { return a.column < b.column; });
    for (RecordWarning& warning : found) {
        if (!roomForWarning(state)) {
            continue; // counted, not kept
        }
        state.warnings.push_back(
            warningAt(record.line, warning.column, record.text, std::move(warning.message)));
    }
}

// At the end of a section (a new header, or the end of its file): a section without an end
// record is worth a warning.
void closeSection(RunState& state, std::string_view text, SectionWarnings& section) {
    if (section.header.line != 0 && section.endRecords == 0 && roomForWarning(state)) {
        state.warnings.push_back(warningAt(text, section.header, 1, message::noEndRecord));
    }
    section = SectionWarnings{};
}

// Header record: closes the file's section before it and opens the next one.
RecordWarnings openSection(RunState& state, ControlSection*& current, std::string_view text,
                           SectionWarnings& checks, const RecordLine& record, std::uint32_t file) {
    const HeaderRecord header = readHeaderRecord(record.text);
    current = &placeSection(state, header, file, record.line);
    closeSection(state, text, checks);
    checks.header = {record.line, record.start};
    RecordWarnings found;
    if (header.nonHexColumn != 0) {
        found.push_back({header.nonHexColumn, message::nonHexDigit});
    }
    if (auto slip = checkName(header.name, 2)) {
        found.push_back(std::move(*slip));
    }
    return found;
}

// End record: ends the current section; a second one in the same section is worth a warning,
// with a note at the first.
RecordWarnings endCurrentSection(RunState& state, ControlSection& current, std::string_view text,
                                 SectionWarnings& checks, const RecordLine& record) {
    const EndRecord end = readEndRecord(record.text);
    endSection(state, current, end);
    if (++checks.endRecords == 1) {
        checks.firstEnd = {record.line, record.start};
    } else if (roomForWarning(state)) {
        Diagnostic warning = warningAt(record.line, 1, record.text, message::secondEndRecord);
        warning.notes.push_back(
            warningAt(text, checks.firstEnd, 1, message::firstEndRecord, Severity::Note));
        state.warnings.push_back(std::move(warning));
    }
    const auto length = static_cast<std::uint32_t>(current.length);
    if (end.address && *end.address != 0 && *end.address >= length) {
        Diagnostic warning = warningAt(
            record.line, 2, record.text,
            message::endOutsideSection + formatHex(*end.address, 4) +
                " lies outside its section of " + formatHex(length, 4) + " bytes" +
                (length == 0 ? std::string() : " (0000-" + formatHex(length - 1, 4) + ")"));
        warning.notes.push_back(
            warningAt(text, checks.header, 2, message::endSection, Severity::Note));
        keepWarning(state, std::move(warning));
    }
    RecordWarnings found;
    if (end.nonHexColumn != 0) {
        found.push_back({end.nonHexColumn, message::nonHexDigit});
    }
    if (end.address && current.loadedBySearch) {
        found.push_back({2, message::libraryEntryIgnored});
    }
    return found;
}

// A modification record whose columns 11-16 spell a name that CHANGE commands rename: its new
// name kept for pass 2 (when the section has no refer entry of its number, the name is the one
// used).
void keepRenamedUse(RunState& state, const ControlSection& section, std::string_view line) {
    if (!state.nameCommands.renames() || section.modifications.empty()) {
        return;
    }
    const ModificationLine read = readModificationRecord(line);
    if (read.record.form != ModificationForm::Name &&
        read.record.form != ModificationForm::NumberOrName) {
        return;
    }
    if (const auto rename = state.nameCommands.renameOf(read.name)) {
        state.renamedUses.push_back({static_cast<std::uint32_t>(state.SectionList.size() - 1),
                                     static_cast<std::uint32_t>(section.modifications.size() - 1),
                                     rename->to});
    }
}

// Where the input index is not kept: the sections indexed in full (all but the last, which is
// being read; the library step marks what is left) marked in what the commands find, and let go.
void markInputIndex(RunState& state) {
    std::vector<IndexedSection>& index = state.inputIndex;
    const std::size_t done = index.empty() ? 0 : index.size() - 1;
    if (state.keepInputIndex || done == 0) {
        return;
    }
    for (std::size_t i = 0; i < done; ++i) {
        state.inputsFound.markInput(state.nameCommands, index[i]);
    }
    index.erase(index.begin(), index.begin() + static_cast<std::ptrdiff_t>(done));
}

// A name entered twice because a CHANGE gave it to a definition: the failure is the command's,
// placed on it, with a note where the name was first entered.
void blameChange(Failure& failure, const RunState& state) {
    const SymbolName name(failure.pending.name);
    const auto rename = state.nameCommands.renameInto(name);
    if (!rename || !state.nameCommands.wasEnteredRenamed(name)) {
        return;
    }
    Failure blamed(message::duplicateSymbol + rename->to, 0,
                   "CHANGE would give it to a second symbol");
    blamed.diagnostic.kind = DiagnosticKind::DuplicateSymbol;
    placeAtCommand(blamed.diagnostic, state, rename->toPlace);
    blamed.pending = failure.pending;
    failure = std::move(blamed);
}

// Applies one record line of the file's text `text` by its record letter; `current` is the
// section of the file being read, if any yet, and `file` the file's position among the run's
// files. Returns the slips found in the record.
RecordWarnings applyRecord(RunState& state, ControlSection*& current, std::string_view text,
                           SectionWarnings& checks, const RecordLine& record, std::uint32_t file) {
    const std::string_view line = record.text;
    const char kind = line[0];
    if (kind == 'H') {
        return openSection(state, current, text, checks, record, file);
    }
    if (std::string_view("DRTME").find(kind) == std::string_view::npos) {
        const std::string mark = record.start == 0 ? byteOrderMarkHint(line) : std::string();
        fail(message::unknownRecordType, 1,
             mark.empty() ? "no record begins with " + describeCharacter(kind) : mark);
    }
    if (current == nullptr) {
        fail(message::missingHeader, 1,
             std::string("a ") + kind + " record before the first H record of its file");
    }
    switch (kind) {
    case 'D':
        // The current section is the last of the list: the one its header placed there.
        return defineSymbols(*current, state.ExternalSymbolTable, line,
                             SymbolOrigin{static_cast<std::uint32_t>(state.SectionList.size() - 1),
                                          record.line, false},
                             state.nameCommands);
    case 'R':
        return addReferences(*current, line, record.line, state.nameCommands);
    case 'T':
        return storeText(*current, line);
    case 'M': {
        RecordWarnings found =
            storeModification(*current, line, static_cast<std::uint32_t>(record.start));
        keepRenamedUse(state, *current, line);
        return found;
    }
    default:
        return endCurrentSection(state, *current, text, checks, record);
    }
}

// How many bytes of a file's bytes as read are text: all but the Ctrl-Z or NUL that may end them.
std::size_t textSize(std::string_view bytes) {
    return bytes.size() - (!bytes.empty() && endsText(bytes.back()) ? 1 : 0);
}

// The warnings from `first` on were found in the file `fileName`.
void nameWarnings(RunState& state, std::size_t first, const std::string& fileName) {
    for (std::size_t i = first; i < state.warnings.size(); ++i) {
        state.warnings[i].file = fileName;
        for (Diagnostic& note : state.warnings[i].notes) {
            note.file = fileName;
        }
    }
}

// Applies the record lines that `lines` gives, of file `file`, to `state`: the one reader of
// records, for a whole file and for a section taken from a library alike.
// An input file's lines are indexed as they are read when the run asks for it (`index`), those
// of a section a DELETE names too.
void readRecordLines(RunState& state, std::uint32_t file, RecordLines lines, bool bySearch = false,
                     bool index = false) {
    const std::string_view text = lines.text();
    ControlSection* current = nullptr;
    std::uint32_t lineNumber = 0;
    std::string_view line;
    SectionWarnings checks;
    bool crTold = false;
    // In a section a DELETE names, until the next header: its lines are not read.
    bool deleted = false;
    const bool deletes = !state.nameCommands.empty();
    SectionIndexer indexer(state.inputIndex);
    try {
        while (lines.next(line, lineNumber)) {
            if (index) {
                indexer.read(line, lineNumber, lines.lineStart());
                markInputIndex(state);
            }
            if (deletes && line[0] == 'H') {
                deleted = state.nameCommands.deletes(headerName(line));
                if (deleted) {
                    closeSection(state, text, checks);
                    current = nullptr;
                }
            }
            if (deleted) {
                continue;
            }
            const RecordLine record{lineNumber, lines.lineStart(), line};
            if (lines.innerCrColumn() != 0 && !crTold) {
                keepWarning(state, warningAt(record.line, lines.innerCrColumn(), record.text,
                                             message::crInsideLine));
                crTold = true;
            }
            if (bySearch && line[0] == 'H') {
                keepRecordWarnings(state, record,
                                   applyRecord(state, current, text, checks, record, file));
                current->loadedBySearch = true;
                continue;
            }
            keepRecordWarnings(state, record,
                               applyRecord(state, current, text, checks, record, file));
        }
        closeSection(state, text, checks);
        if (index) {
            indexer.finish(text.size());
        }
    } catch (Failure& failure) {
        // The failing record's place, and where a name it enters again was entered first.
        placeOnLine(failure.diagnostic, lineNumber, line);
        failure.diagnostic.file = state.files[file].name;
        if (failure.pending.kind == PendingLocation::Kind::FirstEntry) {
            blameChange(failure, state);
            noteFirstEntry(failure, state);
            failure.pending.kind = PendingLocation::Kind::None;
        }
        throw;
    }
}

// Text after the Ctrl-Z or NUL that ends a file's text (`text`) is never read: worth a warning.
void warnTextAfterStop(RunState& state, std::string_view text, const DroppedText& dropped) {
    if (std::optional<Diagnostic> warning = textAfterStopWarning(text, dropped)) {
        keepWarning(state, std::move(*warning));
    }
}

} // namespace

void loadObjectText(RunState& state, std::string fileBytes, std::string fileName) {
    state.currentPass = 1;
    state.files.push_back({std::move(fileName), std::move(fileBytes)});
    const auto file = static_cast<std::uint32_t>(state.files.size() - 1);
    const std::string_view bytes = state.files.back().bytes;
    // The text ends at the first Ctrl-Z or NUL; a text of nothing but CRs has no record either.
    const std::string_view text = objectText(bytes);
    if (const std::string_view reason = noTextReason(bytes); !reason.empty()) {
        fail(message::couldNotRead, 0, std::string(reason));
    }
    readRecordLines(state, file, RecordLines(text), false, state.indexInputs);
}

void loadObjectSection(RunState& state, std::uint32_t file, std::size_t begin, std::size_t end,
                       std::uint32_t headerLine, bool bySearch) {
    state.currentPass = 1;
    // The section lies inside the file's text, which begins its bytes: no need to find where
    // the text ends again (a library of thousands of sections would be scanned once for each).
    const std::string_view text = std::string_view(state.files[file].bytes).substr(0, end);
    const std::size_t earlier = state.warnings.size();
    try {
        readRecordLines(state, file, RecordLines(text, begin, headerLine - 1), bySearch);
    } catch (Failure&) {
        nameWarnings(state, earlier, state.files[file].name);
        throw;
    }
    nameWarnings(state, earlier, state.files[file].name);
}

void loadObjectFile(RunState& state, DiskInterface& disk, const std::string& fileName,
                    std::size_t limit) {
    state.currentPass = 1;
    const std::size_t earlier = state.warnings.size();
    try {
        ReadResult read = disk.readFile(fileName, limit);
        if (read.status == ReadStatus::TooLarge) {
            fail(message::inputTooLarge, 0,
                 "with this file the input files hold more than 256 MiB of text together");
        }
        if (read.status != ReadStatus::Read) {
            Failure failure(message::couldNotRead, 0,
                            read.reason.empty() ? "it cannot be read" : read.reason);
            if (read.missing) {
                failure.diagnostic.kind = DiagnosticKind::InputFileMissing;
            }
            throw failure;
        }
        loadObjectText(state, std::move(read.contents), fileName);
        warnTextAfterStop(state, objectText(state.files.back().bytes), read.dropped);
    } catch (Failure& failure) {
        // A failure placed already (on a record, or on the CHANGE a name came from) keeps its
        // file.
        if (failure.diagnostic.file.empty()) {
            failure.diagnostic.file = fileName;
        }
        nameWarnings(state, earlier, fileName);
        throw;
    }
    nameWarnings(state, earlier, fileName);
}

std::size_t inputTextRead(const RunState& state) {
    std::size_t read = state.deviceBytes;
    for (const std::vector<SourceFile>* kind : {&state.files, &state.commandFiles}) {
        for (const SourceFile& file : *kind) {
            read += textSize(file.bytes);
        }
    }
    return read;
}

void keepRunWarning(RunState& state, Diagnostic warning) {
    keepWarning(state, std::move(warning));
}

std::uint32_t readLibraryFile(RunState& state, DiskInterface& disk, const std::string& fileName,
                              std::size_t limit, const char* namedBy) {
    state.currentPass = 1;
    const std::size_t read = inputTextRead(state);
    try {
        ReadResult library = disk.readFile(fileName, read < limit ? limit - read : 0);
        // Placed at a command, the failure names the library it could not read.
        const std::string named = namedBy != nullptr ? fileName + ": " : std::string();
        const std::string givenAs = namedBy != nullptr
                                        ? std::string(" (named as a library by ") + namedBy + ")"
                                        : std::string(" (given as a library)");
        if (library.status == ReadStatus::TooLarge) {
            fail(message::inputTooLarge, 0,
                 named + "with this library the input files hold more than 256 MiB of text "
                         "together");
        }
        if (library.status != ReadStatus::Read) {
            Failure failure(
                message::couldNotRead, 0,
                named +
                    (library.reason.empty() ? std::string("it cannot be read") : library.reason) +
                    givenAs);
            if (library.missing) {
                failure.diagnostic.kind = DiagnosticKind::LibraryMissing;
            }
            throw failure;
        }
        state.files.push_back({fileName, std::move(library.contents)});
        // Held to the input files' rules, but only warned: a library that gives nothing may be
        // searched in vain.
        const std::string_view bytes = state.files.back().bytes;
        if (const std::string_view reason = noTextReason(bytes); !reason.empty()) {
            Diagnostic warning;
            warning.severity = Severity::Warning;
            warning.file = fileName;
            warning.message = message::libraryEmpty + std::string(reason);
            keepWarning(state, std::move(warning));
        } else if (std::optional<Diagnostic> warning =
                       textAfterStopWarning(objectText(bytes), library.dropped)) {
            warning->file = fileName;
            keepWarning(state, std::move(*warning));
        }
    } catch (Failure& failure) {
        failure.diagnostic.file = fileName;
        throw;
    }
    return static_cast<std::uint32_t>(state.files.size() - 1);
}

void readObjectFiles(RunState& state, DiskInterface& disk,
                     const std::vector<std::string>& fileNames, std::size_t limit) {
    state.nextSectionAddress = state.startAddress;
    // Each file may hold what the files before it (the commands files' too) left of the limit.
    std::size_t read = std::min(inputTextRead(state), limit);
    for (const std::string& fileName : fileNames) {
        loadObjectFile(state, disk, fileName, limit - read);
        read += textSize(state.files.back().bytes);
    }
}

} // namespace zendrel
