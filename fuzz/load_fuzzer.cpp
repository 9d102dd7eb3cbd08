// libFuzzer target: both passes of the loader, all in memory, on arbitrary input; and the whole
// run as the command makes it (runLoader on a disk in memory: warnings on, the relocation listing,
// a file named twice), whose status, console, diagnostics and report must
// agree, and whose every quoted line must be the very line of the file it names; and the SIC/XE
// machine on the input's bytes as machine code, with a small step limit (machine_check.cpp).
//
// Input layout: the first line is the start address, read by the console's hexadecimal
// conversion (no digits: 0). Without a line end after it there are no object programs and only
// pass 2 runs. Otherwise the rest holds one to four object texts, separated by lines that read
// exactly "%%"; the fourth text takes everything after the third separator.
//
// Pass 2 is run as the driver runs it: linkSections, buildMemoryImage, then buildReport.
//
// Whatever the input, the run must end in exactly one of two ways, and the target aborts when it
// does not (any other exception escapes, and libFuzzer reports it as a crash):
//  - one Failure whose message is one of the loader's messages, raised in the pass that raises
//    that message, and agreeing with what the input's first lines demand; pass 1 is also run here
//    once more, plainly from the record layouts, and what it leaves and how it fails must match
//    the loader's, field by field;
//  - a report whose every line is where it must be: the load map exactly as a plain walk of the
//    section list and the whole symbol table gives it, the dump rows with their addresses and
//    cells (each cell from the patched section that holds its address, "xx" outside the loaded
//    range), the closing lines and the final empty line. The modification records are applied
//    here once more, independently, to predict both the patched bytes and a pass-2 failure.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/diagnostic.hpp"
#include "common/failure.hpp"
#include "common/hex_number.hpp"
#include "common/limits.hpp"
#include "common/memory_disk.hpp"
#include "common/messages.hpp"
#include "common/terminal_text.hpp"
#include "driver/loader.hpp"
#include "link/memory_image.hpp"
#include "link/modification.hpp"
#include "link/relocation_listing.hpp"
#include "objfile/object_reader.hpp"
#include "objfile/run_state.hpp"
#include "objfile/source_file.hpp"
#include "report/report_file.hpp"
#include "web/page_result.hpp"

#include "machine_check.hpp"

namespace {

using zendrel::ByteState;
using zendrel::ControlSection;
using zendrel::Failure;
using zendrel::RunState;
using zendrel::SymbolEntry;

[[noreturn]] void violation(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "invariant violated: %s\n", what);
    if (!detail.empty()) {
        std::fprintf(stderr, "  detail: [%.*s]\n", static_cast<int>(detail.size()), detail.data());
    }
    std::abort();
}

void require(bool holds, const char* what, std::string_view detail = {}) {
    if (!holds) {
        violation(what, detail);
    }
}

// Upper-case hexadecimal of the value taken as unsigned 32-bit, zeros in front up to `digits`.
std::string hex(std::uint32_t value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*X", digits, static_cast<unsigned>(value));
    return buffer;
}

int digitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// A hex field: the digits from its first column on, up to its width or the end of the line.
std::uint32_t field(std::string_view line, std::size_t column, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = column - 1; i < line.size() && i < column - 1 + width; ++i) {
        const int digit = digitValue(line[i]);
        if (digit < 0) {
            break;
        }
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

struct Input {
    std::int32_t startAddress = 0;
    std::vector<std::string_view> texts;
};

Input splitInput(std::string_view data) {
    Input input;
    const std::size_t lineEnd = data.find('\n');
    const std::string_view addressLine = data.substr(0, lineEnd);
    const std::optional<std::int32_t> address = zendrel::parseHexNumber(addressLine);
    // The console reads the address by the same conversion, from a stream.
    std::istringstream console{std::string(addressLine)};
    require(zendrel::readHexNumber(console) == address,
            "the two forms of the address conversion differ", addressLine);
    if (address) {
        input.startAddress = *address;
    }
    if (lineEnd == std::string_view::npos) {
        return input;
    }
    std::string_view rest = data.substr(lineEnd + 1);
    std::size_t textBegin = 0;
    std::size_t lineBegin = 0;
    while (input.texts.size() < 3 && lineBegin <= rest.size()) {
        std::size_t end = rest.find('\n', lineBegin);
        const std::size_t stop = end == std::string_view::npos ? rest.size() : end;
        if (rest.substr(lineBegin, stop - lineBegin) == "%%") {
            input.texts.push_back(rest.substr(textBegin, lineBegin - textBegin));
            textBegin = end == std::string_view::npos ? rest.size() : end + 1;
        }
        if (end == std::string_view::npos) {
            break;
        }
        lineBegin = end + 1;
    }
    input.texts.push_back(rest.substr(textBegin));
    return input;
}

// A file's bytes as the model reads them: CRs dropped, the text ended by Ctrl-Z or NUL.
std::string modelText(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        if (c == '\x1A' || c == '\0') {
            break;
        }
        if (c != '\r') {
            text.push_back(c);
        }
    }
    return text;
}

// What reading the text demands before any record is applied: "Could not read" for a text that
// gives no character, "Missing Header Record" or "Unknown Record Type" by its first record.
std::optional<std::string> demandedByFirstRecord(std::string_view bytes) {
    const std::string text = modelText(bytes);
    if (text.empty()) {
        return zendrel::message::couldNotRead;
    }
    const std::size_t first = text.find_first_not_of('\n');
    if (first == std::string::npos) {
        return std::nullopt;
    }
    switch (text[first]) {
    case 'H':
        return std::nullopt;
    case 'D':
    case 'R':
    case 'T':
    case 'M':
    case 'E':
        return zendrel::message::missingHeader;
    default:
        return zendrel::message::unknownRecordType;
    }
}

// Where the model says each name was given, the text holds it: a table entry's line is its
// section's header, whose columns 2-7 are the name, or a define record of its section's file
// with an entry of the name; a refer entry's line a refer record that holds its name at its
// column (blanks where the line ends before).
void checkOrigins(const RunState& state) {
    for (const SymbolEntry& entry : state.ExternalSymbolTable.entries()) {
        const zendrel::EntryOrigin origin = zendrel::originOf(state, entry);
        require(origin.section != nullptr, "table entry without a section", entry.name);
        const std::string line = zendrel::recordLineAt(
            zendrel::objectText(state.files.at(origin.section->file).bytes), origin.line);
        if (origin.header) {
            require(origin.line == origin.section->headerLine && line.substr(1, 6) == entry.name,
                    "header origin", entry.name);
            continue;
        }
        bool found = false;
        for (std::size_t column = 2; column + 6 <= line.size() && !found; column += 12) {
            found = line.substr(column - 1, 6) == entry.name;
        }
        require(!line.empty() && line[0] == 'D' && found, "define origin", entry.name);
    }
    for (const auto& section : state.SectionList) {
        for (const SymbolEntry& reference : section->references) {
            const zendrel::ReferPlace place = section->placeOf(reference);
            if (place.line == 0) {
                require(reference.value == 1 && reference.name == section->name,
                        "refer entry without a place", reference.name);
                continue;
            }
            std::string line = zendrel::recordLineAt(
                zendrel::objectText(state.files.at(section->file).bytes), place.line);
            // A name's column, or one past the end of a line that ends before it.
            require(!line.empty() && line[0] == 'R' && place.column >= 3 &&
                        (place.column >= 4 || place.column == line.size() + 1),
                    "refer place", reference.name);
            line.resize(std::max<std::size_t>(line.size(), place.column + 5), ' ');
            require(line.substr(place.column - 1, 6) == reference.name, "refer place's name",
                    reference.name);
        }
    }
}

// What pass 1 guarantees after every text it loads: every section fits in memory, packed from the
// start address, and its buffers hold its length and at least 1024 positions.
void checkPassOne(const RunState& state) {
    std::int64_t packed = 0;
    for (const auto& section : state.SectionList) {
        require(section->length >= 0 && section->image.size() == section->byteState.size() &&
                    section->image.size() ==
                        std::max<std::size_t>(1024, static_cast<std::size_t>(section->length)),
                "section buffers", section->name);
        require(section->name.size() == 6, "section name not six characters", section->name);
        require(state.ExternalSymbolTable.contains(section->name), "section name not in the table",
                section->name);
        for (const SymbolEntry& reference : section->references) {
            require(reference.value >= 0 && reference.value <= 0xFF && reference.name.size() == 6,
                    "reference entry", reference.name);
        }
        packed += section->length;
    }
    require(packed == state.packedLength, "packed length");
    require(state.SectionList.empty() ||
                (state.startAddress >= 0 && state.startAddress + packed <= zendrel::memorySize),
            "sections beyond memory after pass 1");
    for (const SymbolEntry& entry : state.ExternalSymbolTable.entries()) {
        require(entry.name.size() == 6, "table name not six characters", entry.name);
    }
    checkOrigins(state);
}

// Pass 1 once more, plainly, from the record layouts: what every text must leave in the run
// state, and the failure it must end with. Compared field by field with the loader's state.
struct ModelSection {
    std::string name;
    std::int32_t loadAddress = 0;
    std::int32_t length = 0;
    std::int32_t textCursor = 0;
    std::vector<std::uint8_t> image;
    std::vector<ByteState> byteState;
    std::vector<SymbolEntry> references;
    std::vector<std::string> modifications;
    std::vector<std::uint32_t> modificationLines; // each one's line in its text, from 1
};

struct Model {
    std::int32_t startAddress = 0;
    std::int32_t nextSectionAddress = 0;
    std::int32_t executionAddress = 0;
    std::int64_t packed = 0;
    std::vector<ModelSection> sections;
    std::vector<SymbolEntry> table;

    [[nodiscard]] bool inTable(std::string_view name) const {
        for (const SymbolEntry& entry : table) {
            if (entry.name == name) {
                return true;
            }
        }
        return false;
    }

    // Applies one text; returns the failure it ends with, or nothing.
    std::optional<std::string> load(std::string_view bytes) {
        namespace m = zendrel::message;
        const std::string text = modelText(bytes);
        if (text.empty()) {
            return m::couldNotRead;
        }
        ModelSection* current = nullptr;
        std::size_t begin = 0;
        std::uint32_t lineNumber = 0;
        while (begin < text.size()) {
            ++lineNumber;
            std::size_t end = text.find('\n', begin);
            if (end == std::string::npos) {
                end = text.size();
            }
            const std::string_view line = std::string_view(text).substr(begin, end - begin);
            begin = end + 1;
            if (line.empty()) {
                continue;
            }
            const char kind = line[0];
            if (std::string_view("HDRTME").find(kind) == std::string_view::npos) {
                return m::unknownRecordType;
            }
            if (kind == 'H') {
                if (line.size() < 14) {
                    return m::truncatedRecord;
                }
                ModelSection section;
                section.name = std::string(line.substr(1, 6));
                section.length = static_cast<std::int32_t>(field(line, 14, 6));
                if (inTable(section.name)) {
                    return m::duplicateSymbol + section.name;
                }
                if (startAddress < 0 || startAddress + packed + section.length > 0x100000) {
                    return m::sectionExceedsMemory + section.name;
                }
                section.loadAddress = nextSectionAddress;
                const auto positions = std::max<std::size_t>(1024, section.length);
                section.image.assign(positions, 0);
                section.byteState.assign(positions, ByteState::Reserved);
                table.push_back(SymbolEntry{section.name, section.loadAddress});
                packed += section.length;
                sections.push_back(std::move(section));
                current = &sections.back();
                continue;
            }
            if (current == nullptr) {
                return m::missingHeader;
            }
            switch (kind) {
            case 'D':
                for (std::size_t column = 2; column <= line.size(); column += 12) {
                    if (line.find_first_not_of(' ', column - 1) == std::string::npos) {
                        break;
                    }
                    if (column + 6 > line.size()) {
                        return m::truncatedRecord;
                    }
                    const std::string name(line.substr(column - 1, 6));
                    if (inTable(name)) {
                        return m::duplicateSymbol + name;
                    }
                    table.push_back(SymbolEntry{
                        name,
                        static_cast<std::int32_t>(static_cast<std::uint32_t>(current->loadAddress) +
                                                  field(line, column + 6, 6))});
                }
                break;
            case 'R':
                // A name cut short, even to nothing, is filled with blanks and ends the record.
                for (std::size_t column = 2; column <= line.size(); column += 8) {
                    std::string name(column + 2 <= line.size() ? line.substr(column + 1, 6) : "");
                    name.resize(6, ' ');
                    current->references.push_back(
                        SymbolEntry{name, static_cast<std::int32_t>(field(line, column, 2))});
                }
                current->references.push_back(SymbolEntry{current->name, 1});
                break;
            case 'T': {
                if (line.size() < 8) {
                    return m::truncatedRecord;
                }
                const std::uint32_t count = field(line, 8, 2);
                if (count > 0 && line.size() < 8 + 2 * std::size_t{count}) {
                    return m::truncatedRecord;
                }
                current->textCursor = static_cast<std::int32_t>(field(line, 2, 6));
                for (std::uint32_t i = 0; i < count; ++i) {
                    const auto at = static_cast<std::size_t>(current->textCursor);
                    if (at >= current->image.size()) {
                        return m::textOutsideSection;
                    }
                    current->image[at] = static_cast<std::uint8_t>(field(line, 10 + 2 * i, 2));
                    current->byteState[at] = ByteState::Loaded;
                    ++current->textCursor;
                }
                break;
            }
            case 'M':
                current->modifications.emplace_back(line);
                current->modificationLines.push_back(lineNumber);
                break;
            default: // 'E'
                if (line.size() > 1) {
                    executionAddress = static_cast<std::int32_t>(
                        static_cast<std::uint32_t>(nextSectionAddress) + field(line, 2, 6));
                }
                nextSectionAddress =
                    static_cast<std::int32_t>(static_cast<std::uint32_t>(nextSectionAddress) +
                                              static_cast<std::uint32_t>(current->length));
                break;
            }
        }
        return std::nullopt;
    }
};

// What a section keeps of every entry its refer records gave: one entry a number, in the order
// the numbers first came, holding what the last entry of that number gave.
std::vector<SymbolEntry> lastOfEachNumber(const std::vector<SymbolEntry>& given) {
    std::vector<SymbolEntry> kept;
    for (const SymbolEntry& entry : given) {
        const auto same = std::find_if(
            kept.begin(), kept.end(), [&](const SymbolEntry& k) { return k.value == entry.value; });
        if (same == kept.end()) {
            kept.push_back(entry);
        } else {
            *same = entry;
        }
    }
    return kept;
}

template <class Entries> bool sameEntries(const Entries& a, const std::vector<SymbolEntry>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].value != b[i].value) {
            return false;
        }
    }
    return true;
}

// A modification line that may name its symbol: longer than 12 characters, trailing blanks
// aside. Its name is columns 11-16 with blanks added up to six characters.
bool mayBeNamed(std::string_view line) {
    std::size_t length = line.size();
    while (length > 0 && line[length - 1] == ' ') {
        --length;
    }
    return length > 12;
}

std::string nameOf(std::string_view line) {
    std::string name(line.substr(10, 6));
    name.resize(6, ' ');
    return name;
}

bool numberInColumnsElevenAndTwelve(std::string_view line) {
    return line.size() >= 12 && digitValue(line[10]) >= 0 && digitValue(line[11]) >= 0;
}

// The records the loader kept, read where it keeps them in the text of their file, against the
// model's lines, each read here from its columns; and their lines' numbers.
bool sameRecords(const RunState& state, const ControlSection& section,
                 const std::vector<std::string>& lines, const std::vector<std::uint32_t>& numbers) {
    using Form = zendrel::ModificationForm;
    if (section.modifications.size() != lines.size() || section.file >= state.files.size()) {
        return false;
    }
    zendrel::LineCounter counter(zendrel::objectText(state.files[section.file].bytes));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (counter.lineAt(section.modifications[i]) != numbers[i]) {
            return false;
        }
        const zendrel::ModificationLine read =
            zendrel::readModificationAt(counter.text(), section.modifications[i]);
        const zendrel::ModificationRecord& record = read.record;
        if (line.size() < 11) {
            if (record.form != Form::Truncated) {
                return false;
            }
            continue;
        }
        const Form form = !mayBeNamed(line)                      ? Form::Number
                          : numberInColumnsElevenAndTwelve(line) ? Form::NumberOrName
                                                                 : Form::Name;
        if (record.form != form || record.address != field(line, 2, 6) ||
            record.halfBytes != field(line, 8, 2) || record.add != (line[9] == '+') ||
            record.number != field(line, 11, 2)) {
            return false;
        }
        if (form != Form::Number && read.name.view() != nameOf(line)) {
            return false;
        }
    }
    return true;
}

// Every position of a section buffer against the plain array of the model: the first `kept` of
// them; those past them read `past` (the states past a section's length are not kept).
template <class Buffer, class T>
bool sameBuffer(const Buffer& buffer, const std::vector<T>& plain, std::size_t kept, T past) {
    if (buffer.size() != plain.size()) {
        return false;
    }
    for (std::size_t i = 0; i < plain.size(); ++i) {
        if (buffer[i] != (i < kept ? plain[i] : past)) {
            return false;
        }
    }
    return true;
}

void checkAgainstModel(const RunState& state, const Model& model) {
    require(state.nextSectionAddress == model.nextSectionAddress, "next section address");
    require(state.executionAddress == model.executionAddress, "execution address");
    require(sameEntries(state.ExternalSymbolTable.entries(), model.table), "symbol table");
    require(state.SectionList.size() == model.sections.size(), "number of sections");
    for (std::size_t s = 0; s < model.sections.size(); ++s) {
        const ControlSection& got = *state.SectionList[s];
        const ModelSection& want = model.sections[s];
        require(got.name.view() == want.name && got.loadAddress == want.loadAddress &&
                    got.length == want.length && got.textCursor == want.textCursor,
                "section header fields", got.name);
        require(sameBuffer(got.image, want.image, want.image.size(), std::uint8_t{0}) &&
                    sameBuffer(got.byteState, want.byteState, static_cast<std::size_t>(want.length),
                               ByteState::Reserved),
                "section bytes", got.name);
        require(sameEntries(got.references, lastOfEachNumber(want.references)), "reference list",
                got.name);
        require(sameRecords(state, got, want.modifications, want.modificationLines),
                "modification records", got.name);
    }
}

// Which pass may raise the message, with what may follow it: checks `what` against the list.
void checkMessage(std::string_view what, int pass) {
    namespace m = zendrel::message;
    struct Known {
        const char* text;
        int pass;   // 0: either pass
        int suffix; // characters after the text: 0, 6 (a name) or 2 (upper-case hex digits)
    };
    static constexpr Known known[] = {
        {m::couldNotRead, 1, 0},         {m::unknownRecordType, 1, 0},
        {m::missingHeader, 1, 0},        {m::truncatedRecord, 0, 0},
        {m::textOutsideSection, 1, 0},   {m::duplicateSymbol, 1, 6},
        {m::sectionExceedsMemory, 1, 6}, {m::unresolvedSymbol, 2, 6},
        {m::undefinedReference, 2, 2},   {m::modificationOutsideSection, 2, 0},
    };
    for (const Known& k : known) {
        const std::string_view text(k.text);
        if (what.substr(0, text.size()) != text || what.size() != text.size() + k.suffix) {
            continue;
        }
        require(k.pass == 0 || k.pass == pass, "message raised in the wrong pass", what);
        if (k.suffix == 2) {
            for (const char c : what.substr(text.size())) {
                require((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'),
                        "reference number not two upper-case hex digits", what);
            }
        }
        return;
    }
    violation("failure message is none of the loader's", what);
}

// Pass 2's modification records, applied to copies of the sections' bytes taken after pass 1.
// Returns the failure message the records demand, or nothing when all of them apply.
std::optional<std::string> applyAll(const RunState& state, const Model& model,
                                    std::vector<std::vector<std::uint8_t>>& images) {
    const auto& table = state.ExternalSymbolTable.entries();
    for (std::size_t s = 0; s < state.SectionList.size(); ++s) {
        const ControlSection& section = *state.SectionList[s];
        std::vector<std::uint8_t>& image = images[s];
        for (const std::string_view line : model.sections[s].modifications) {
            if (line.size() < 11) {
                return zendrel::message::truncatedRecord;
            }
            const std::uint32_t address = field(line, 2, 6);
            const std::uint32_t count = field(line, 8, 2);
            const bool add = line[9] == '+';
            const std::uint32_t number = field(line, 11, 2);
            // The number form, unless the line may name its symbol and columns 11-12 are no
            // reference number of the section.
            const SymbolEntry* reference = nullptr;
            if (!mayBeNamed(line) || numberInColumnsElevenAndTwelve(line)) {
                for (const SymbolEntry& entry : section.references) {
                    if (static_cast<std::uint32_t>(entry.value) == number) {
                        reference = &entry;
                    }
                }
            }
            if (reference == nullptr && !mayBeNamed(line)) {
                return zendrel::message::undefinedReference + hex(number, 2);
            }
            const std::string name =
                reference != nullptr ? std::string(reference->name.view()) : nameOf(line);
            const SymbolEntry* symbol = nullptr;
            for (const SymbolEntry& entry : table) {
                if (entry.name == std::string_view(name)) {
                    symbol = &entry;
                }
            }
            if (symbol == nullptr) {
                return zendrel::message::unresolvedSymbol + name;
            }
            const std::size_t bytes = (count + 1) / 2;
            if (bytes == 0) {
                continue;
            }
            if (address + bytes > image.size()) {
                return zendrel::message::modificationOutsideSection;
            }
            std::uint8_t* at = image.data() + address;
            const auto value = static_cast<std::uint32_t>(symbol->value);
            if (count <= 8) {
                // The field's bytes as one 32-bit number, the half-byte above an odd field kept.
                std::uint32_t current = 0;
                for (std::size_t i = 0; i < bytes; ++i) {
                    current = (current << 8) | at[i];
                }
                std::uint32_t result = add ? current + value : current - value;
                if (count % 2 == 1) {
                    const std::uint32_t saved = (current >> (4 * count)) & 0xFU;
                    result = (result & ((1U << (4 * count)) - 1)) | (saved << (4 * count));
                }
                for (std::size_t i = 0; i < bytes; ++i) {
                    at[bytes - 1 - i] = static_cast<std::uint8_t>(result >> (8 * i));
                }
            } else {
                // Wider fields: half-byte by half-byte, the value sign-extended.
                unsigned carry = 0;
                for (std::uint32_t k = 0; k < count; ++k) {
                    std::uint8_t& byte = at[bytes - 1 - k / 2];
                    const unsigned shift = (k % 2) * 4;
                    const unsigned target = (byte >> shift) & 0xFU;
                    const unsigned operand =
                        k < 8 ? (value >> (4 * k)) & 0xFU : (symbol->value < 0 ? 0xFU : 0U);
                    int sum = add ? static_cast<int>(target + operand + carry)
                                  : static_cast<int>(target) - static_cast<int>(operand + carry);
                    carry = 0;
                    if (sum > 15) {
                        sum -= 16;
                        carry = 1;
                    } else if (sum < 0) {
                        sum += 16;
                        carry = 1;
                    }
                    byte = static_cast<std::uint8_t>((byte & ~(0xFU << shift)) |
                                                     (static_cast<unsigned>(sum) << shift));
                }
            }
        }
    }
    return std::nullopt;
}

// The relocation listing: one entry per record, in the order of the sections and their records,
// each at the record's line, its field's digits those of the record's half-byte count.
// A text for the terminal: no control character but the line ends (and the tabs a quoted line
// keeps), no byte that is no UTF-8, and each line short however long the record: a quoted line
// is its window of at most 120 columns of 4 bytes, and a message holds no more than names.
void checkShown(std::string_view text, const char* what) {
    for (std::size_t begin = 0; begin < text.size();) {
        const std::size_t end = std::min(text.find('\n', begin), text.size());
        const std::string_view line = text.substr(begin, end - begin);
        require(zendrel::terminalText(line, zendrel::Tabs::Kept) == line, what, line);
        require(line.size() <= 600, what, line);
        begin = end + 1;
    }
}

void checkListing(const RunState& state, const Model& model,
                  const zendrel::AppliedRecords& applied) {
    // Every record of the model, section by section, in the order pass 2 applies them.
    std::vector<std::pair<std::size_t, std::size_t>> records;
    for (std::size_t s = 0; s < state.SectionList.size(); ++s) {
        for (std::size_t i = 0; i < model.sections[s].modifications.size(); ++i) {
            records.emplace_back(s, i);
        }
    }
    require(applied.size() == records.size(), "relocation listing of another length");
    std::size_t next = 0;
    applied.forEach(state, [&](const zendrel::AppliedModification& entry) {
        require(next < records.size(), "relocation listing too long");
        const auto [s, i] = records[next++];
        const ModelSection& want = model.sections[s];
        const std::string_view line = want.modifications[i];
        require(entry.sectionIndex == s && &entry.section == state.SectionList[s].get() &&
                    entry.line == want.modificationLines[i] &&
                    entry.address ==
                        static_cast<std::uint32_t>(want.loadAddress) + field(line, 2, 6) &&
                    entry.halfBytes == field(line, 8, 2) && entry.add == (line[9] == '+') &&
                    entry.before.size() == entry.halfBytes && entry.after.size() == entry.halfBytes,
                "relocation listing entry", line);
        const std::string text = zendrel::relocationLine(entry, "file");
        const std::string begins = zendrel::terminalText(want.name) + " file:";
        require(text.compare(0, begins.size(), begins) == 0, "relocation line", text);
        checkShown(text, "relocation line");
    });
    require(next == records.size(), "relocation listing too short");
}

// The load map as a plain walk gives it: every section, then every table entry strictly between
// its load address and the next section's (no upper bound for the last section).
std::string expectedLoadMap(const RunState& state) {
    std::string map = "Section      Symbol      Address     Length\r\n";
    map += std::string(43, '-') + "\r\n";
    const auto& sections = state.SectionList;
    for (std::size_t s = 0; s < sections.size(); ++s) {
        const ControlSection& section = *sections[s];
        map += section.name + std::string(19, ' ') +
               hex(static_cast<std::uint32_t>(section.loadAddress), 4) + std::string(8, ' ') +
               hex(static_cast<std::uint32_t>(section.length), 4) + "\r\n";
        for (const SymbolEntry& entry : state.ExternalSymbolTable.entries()) {
            if (entry.value > section.loadAddress &&
                (s + 1 == sections.size() || entry.value < sections[s + 1]->loadAddress)) {
                map += std::string(13, ' ') + std::string(entry.name.view()) + std::string(6, ' ') +
                       hex(static_cast<std::uint32_t>(entry.value), 4) + "\r\n";
            }
        }
    }
    map += std::string(43, '-');
    return map;
}

void checkReport(const RunState& state, const std::vector<std::vector<std::uint8_t>>& images,
                 const std::string& report) {
    std::string_view rest(report);
    const auto take = [&](std::string_view expected, const char* what) {
        require(rest.substr(0, expected.size()) == expected, what,
                rest.substr(0, expected.size() + 8));
        rest.remove_prefix(expected.size());
    };

    take(expectedLoadMap(state), "load map differs from a plain walk of the lists");
    take("\r\n\r\nAddress      Contents\r\n-------------------------------\r\n", "dump heading");

    // Where each section lies in the image: back to back from the start address.
    const std::int64_t start = state.startAddress;
    std::vector<std::int64_t> sectionStart;
    std::int64_t end = start;
    for (const auto& section : state.SectionList) {
        sectionStart.push_back(end);
        end += section->length;
    }
    require(state.SectionList.empty() || (start >= 0 && end <= zendrel::memorySize),
            "sections loaded outside memory");
    const std::int64_t rows = (end - start + 48) / 16;
    const std::int64_t firstRow = start - (start % 16 + 16) % 16 - 16;
    std::size_t section = 0;
    for (std::int64_t row = 0; row < rows; ++row) {
        const std::int64_t rowAddress = firstRow + 16 * row;
        std::string line = hex(static_cast<std::uint32_t>(rowAddress), 4) + std::string(7, ' ');
        for (std::int64_t position = 0; position < 16; ++position) {
            if (position % 4 == 0) {
                line += "  ";
            }
            const std::int64_t address = rowAddress + position;
            if (address < start || address >= end) {
                line += "xx";
                continue;
            }
            while (address >= sectionStart[section] + state.SectionList[section]->length) {
                ++section;
            }
            const auto offset = static_cast<std::size_t>(address - sectionStart[section]);
            line += state.SectionList[section]->byteState[offset] == ByteState::Loaded
                        ? hex(images[section][offset], 2)
                        : "..";
        }
        // Four address digits and the cells: 51 characters; longer only for a wider address.
        require(line.size() == 47 + hex(static_cast<std::uint32_t>(rowAddress), 4).size(),
                "dump row length");
        take(line + "\r\n", "dump row");
    }
    take("\r\n\r\nProgram loaded at address: " + hex(static_cast<std::uint32_t>(start), 4) +
             "\r\nFirst executable instruction at: " +
             hex(static_cast<std::uint32_t>(state.executionAddress), 4) + "\r\n\r\n",
         "closing lines");
    require(rest.empty(), "text after the closing lines", rest.substr(0, 16));
}

// Every line a diagnostic (or one of its notes) quotes is the very line of the file it names.
void checkQuotes(const zendrel::Diagnostic& diagnostic, const zendrel::MemoryDisk& disk) {
    if (diagnostic.line != 0) {
        const auto file = disk.files.find(diagnostic.file);
        require(file != disk.files.end(), "a diagnostic names no input file", diagnostic.file);
        const std::string line =
            zendrel::recordLineAt(zendrel::objectText(file->second), diagnostic.line);
        require(!line.empty(), "a diagnostic's line is no record line", diagnostic.message);
        // The quoted part is the window of the line it says it is, up to its end unless cut.
        require(diagnostic.sourceStart <= line.size() &&
                    line.compare(diagnostic.sourceStart, diagnostic.source.size(),
                                 diagnostic.source) == 0 &&
                    diagnostic.sourceCut ==
                        (diagnostic.sourceStart + diagnostic.source.size() < line.size()),
                "a quoted line is not the file's own", diagnostic.source);
        require(diagnostic.column <= line.size() + 1, "a diagnostic's column is past its line",
                diagnostic.message);
    }
    for (const zendrel::Diagnostic& note : diagnostic.notes) {
        checkQuotes(note, disk);
    }
}

// The page's result of a run: its tables as long as what the run linked, and each record's line
// the relocation listing's (`console` holds the listing).
void checkPageResult(const zendrel::RunResult& result, const std::string& console) {
    zendrel::PageResult page = zendrel::pageResult(result, console, "", true);
    if (!result.linked) {
        require(page.recordAddress.empty() && page.symbolSection.empty() && page.dumpKinds.empty(),
                "the page's tables of a run that did not link are not empty");
        return;
    }
    const std::size_t records = result.linked->applied.size();
    require(page.recordAddress.size() == records && page.recordHalfBytes.size() == records &&
                page.recordSection.size() == records && page.recordLine.size() == records,
            "the page's records are not the records applied");
    require(page.symbolNameAt.size() == page.symbolSection.size() + 1 &&
                page.symbolAddress.size() == page.symbolSection.size() &&
                page.symbolNameAt.back() == page.symbolNames.size(),
            "the page's symbols do not add up");
    require(page.dumpBytes.size() == page.dumpKinds.size() && page.dumpKinds.size() % 16 == 0,
            "the page's dump is no whole rows");
    zendrel::addRecordTexts(page, *result.linked);
    require(page.recordTextAt.size() == records + 1, "a record's line is missing");
    std::string lines;
    for (std::size_t i = 0; i < records; ++i) {
        lines.append(page.recordText, page.recordTextAt[i],
                     page.recordTextAt[i + 1] - page.recordTextAt[i]);
        lines += '\n';
    }
    require(console.find(lines) != std::string::npos, "the page's lines are not the listing's",
            lines);
}

// Faults known and being mended, each left out of the runs until its fix lands (then set it to
// false, and the fuzzer finds it if it comes back):
// --cref with a NOCALL name crashes: no --cref in a run whose commands hold NOCALL.
constexpr bool crefWithNocallLeftOut = false;
// The relocatable program did not always load again to the same memory (a NOCALL name written
// as a refer entry whose first two characters read as a number; a field past the end of its
// section cancelling another at the same address): only the absolute program was loaded again.
constexpr bool relocatableReloadLeftOut = false;

// Whether a text holds `word` in any case.
bool holdsWord(std::string_view text, std::string_view word) {
    std::string upper(text);
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return upper.find(word) != std::string::npos;
}

// The dump and closing lines of a report: everything from the dump's heading on.
std::string dumpOf(const std::string& report) {
    const std::size_t at = report.find("\r\n\r\nAddress");
    return at == std::string::npos ? std::string() : report.substr(at);
}

// An emitted program, loaded alone at `address`, gives the memory of the report `report` of a
// link there. The names the link left unresolved on purpose (NOCALL) are left so again: `linked`
// is the link.
void checkLoadsAgain(zendrel::MemoryDisk& disk, const std::string& program,
                     const std::string& address, const zendrel::LinkedProgram& linked,
                     const std::string& report = "outfile") {
    std::vector<std::string> arguments{program, "-a", address, "-o", "again"};
    const zendrel::SymbolTable& table = linked.program->ExternalSymbolTable;
    std::string nocalls;
    for (std::size_t at = table.size(); at < table.allEntries().size(); ++at) {
        // A name a NOCALL command gave: one to six characters, none a blank, a comma or a
        // parenthesis, blanks after it up to six.
        std::string_view name = table.allEntries()[at].name.view();
        name = name.substr(0, name.find_last_not_of(' ') + 1);
        nocalls += "NOCALL " + std::string(name) + "\n";
    }
    if (!nocalls.empty()) {
        disk.files["again.cmd"] = nocalls;
        arguments.insert(arguments.end(), {"-c", "again.cmd"});
    }
    std::istringstream keyboard;
    std::ostringstream console;
    std::ostringstream errors;
    const zendrel::RunResult again = zendrel::runLoader(arguments, keyboard, console, disk, errors);
    require(again.status == 0, "an emitted program does not load again",
            errors.str() + disk.files.at(program));
    require(dumpOf(disk.files.at("again")) == dumpOf(disk.files.at(report)),
            "an emitted program loads again to other memory", disk.files.at(program));
    disk.files.erase("again");
    disk.files.erase("again.cmd");
}

// The linked program run (--run) with a small step limit, traced and disassembled, the last
// text also an input device (F1) and device 05 an output to a file, device 06 to the console:
// whatever the memory holds, the run ends within the limit with its end and registers lines and
// a status that agrees with them; its trace has a line per instruction executed (and the
// heading); its output device's file holds what it says it wrote; a failed link runs nothing and
// writes no device.
void checkProgramRun(const Input& input) {
    if (input.texts.empty()) {
        return;
    }
    constexpr std::uint64_t maximumSteps = 300;
    zendrel::MemoryDisk disk;
    std::vector<std::string> arguments;
    for (std::size_t i = 0; i < input.texts.size(); ++i) {
        arguments.push_back("p" + std::to_string(i) + ".obj");
        disk.files[arguments.back()] = std::string(input.texts[i]);
    }
    disk.files["dev.in"] = std::string(input.texts.back());
    arguments.insert(arguments.end(),
                     {"-a", hex(static_cast<std::uint32_t>(input.startAddress), 1), "--run",
                      "--max-steps", std::to_string(maximumSteps), "--input-device", "F1=dev.in",
                      "--output-device", "05=dev.out", "--output-device", "06=-", "--trace",
                      "trace.txt", "--disassemble", "-w"});
    std::istringstream keyboard;
    std::ostringstream console;
    std::ostringstream errors;
    const zendrel::RunResult result =
        zendrel::runLoader(arguments, keyboard, console, disk, errors);
    const std::string lines = console.str();
    const bool done = lines.size() >= 6 && lines.compare(lines.size() - 6, 6, "Done.\n") == 0;
    require(result.status == (done ? 0 : 1), "the run's status is not the console's", lines);
    if (!result.run) {
        require(!done, "a run done without running the program", lines);
        require(disk.files.count("dev.out") == 0 && disk.files.count("trace.txt") == 0,
                "a failed link wrote the run's files");
        return;
    }
    const zendrel::RunOutcome& outcome = result.run->outcome;
    require(done == zendrel::isSuccess(outcome.end), "the run's end is not its status", lines);
    require(outcome.step >= 1 && outcome.step <= maximumSteps + 1 &&
                outcome.executed == (done ? outcome.step : outcome.step - 1),
            "the run's steps are out of their bounds", lines);
    require(outcome.registers.pc == outcome.address, "PC is not the address the run ended at");
    require(lines.find("\nRun ended at step " + std::to_string(outcome.step) + ", address ") !=
                std::string::npos,
            "no end line", lines);
    const std::size_t last = lines.rfind(done ? "\nDone.\n" : "\nError: ");
    require(last != std::string::npos && lines.rfind("\nA=", last) != std::string::npos &&
                lines.compare(lines.rfind("\nA=", last) + 1, 2, "A=") == 0,
            "no registers line before the last line", lines);
    require(done || lines.compare(lines.size() - 7, 7, " (Run)\n") == 0 ||
                lines.find("Could not") != std::string::npos,
            "a failed run's Error line does not say (Run)", lines);
    const auto trace = disk.files.find("trace.txt");
    const auto device = disk.files.find("dev.out");
    require(trace != disk.files.end() && device != disk.files.end(), "the run's files are missing");
    const auto traceLines =
        static_cast<std::uint64_t>(std::count(trace->second.begin(), trace->second.end(), '\n'));
    require(traceLines == outcome.executed + 1, "the trace has not a line per instruction",
            trace->second);
    require(result.run->outputs.size() == 2 &&
                result.run->outputs[0].bytes == device->second.size(),
            "the output device's file is not what the program wrote");
}

// The whole run, as the command makes it, on a disk in memory holding the texts as files: once
// with every file once (warnings on, the relocation listing), once with
// the first file named again, once with every other output too (--cref, both emitted programs,
// the JSON document), and once with the first text the one input, each later text a library
// (-l) or, when it begins with '*', a commands file (-c), with every output and listing. Whatever
// the input, it ends with a status, its console and error lines agree with it, a failed run
// leaves no file, and an absolute program emitted loads again to the same memory.
void checkWholeRun(const Input& input) {
    zendrel::MemoryDisk disk;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < input.texts.size(); ++i) {
        names.push_back("p" + std::to_string(i) + ".obj");
        disk.files[names.back()] = std::string(input.texts[i]);
    }
    const std::string address = hex(static_cast<std::uint32_t>(input.startAddress), 1);
    for (const int variant : {0, 1, 2, 3}) {
        const bool twice = variant == 1;
        const bool outputs = variant >= 2;  // every other output asked for too
        const bool requests = variant == 3; // libraries and commands
        if ((twice || requests) && names.empty()) {
            break;
        }
        std::vector<std::string> arguments = names;
        bool nocall = false;
        if (twice) {
            arguments.push_back(names.front());
        }
        if (requests) {
            arguments.assign(1, names.front());
            for (std::size_t i = 1; i < names.size(); ++i) {
                const bool commands = !input.texts[i].empty() && input.texts[i][0] == '*';
                nocall = nocall || (commands && holdsWord(input.texts[i], "NOCALL"));
                arguments.insert(arguments.end(), {commands ? "-c" : "-l", names[i]});
            }
        }
        const std::vector<std::string> inputs = arguments; // the files, libraries, commands
        arguments.insert(arguments.end(), {"-a", address, "--relocations"});
        if (outputs) {
            if (!(nocall && crefWithNocallLeftOut)) {
                arguments.emplace_back("--cref");
            }
            arguments.insert(arguments.end(), {"--emit-object", "o.obj", "--emit-relocatable",
                                               "r.obj", "--json", "j.json"});
        }
        if (requests) {
            // The first section's name, as its header gives it.
            const std::string_view first = input.texts.front();
            const std::size_t lineEnd = std::min(first.find_first_of("\r\n"), first.size());
            const std::string traced(lineEnd < 2
                                         ? std::string_view()
                                         : first.substr(1, std::min<std::size_t>(6, lineEnd - 1)));
            // A name that begins with '@' goes in the option's own argument, or it would name a
            // response file.
            if (!traced.empty() && traced.front() == '@') {
                arguments.insert(arguments.end(), {"--why-loaded", "--trace-symbol=" + traced});
            } else {
                arguments.insert(arguments.end(), {"--why-loaded", "--trace-symbol", traced});
            }
        }
        for (const char* output : {"outfile", "o.obj", "r.obj", "j.json"}) {
            disk.files.erase(output);
        }
        std::istringstream keyboard;
        std::ostringstream console;
        std::ostringstream errors;
        const zendrel::RunResult result =
            zendrel::runLoader(arguments, keyboard, console, disk, errors);
        const std::string lines = console.str();
        const bool done = lines.size() >= 6 && lines.compare(lines.size() - 6, 6, "Done.\n") == 0;
        require(result.status == (done ? 0 : 1), "the status is not the console's", lines);
        require(done || lines.find("\nError: ") != std::string::npos,
                "a failed run without its Error: line", lines);
        require(done == (disk.files.count("outfile") == 1), "a report left by a failed run");
        if (outputs) {
            for (const char* output : {"o.obj", "r.obj"}) {
                require(done == (disk.files.count(output) == 1),
                        "an output left by a failed run, or missing after one done", output);
            }
            // The JSON document tells how the run ended, a failed one too (when its commands
            // files were read).
            const auto document = disk.files.find("j.json");
            require(!done || document != disk.files.end(), "no JSON document after a run done");
            require(done || document == disk.files.end() ||
                        document->second.rfind(R"({"version":1,"status":1,)", 0) == 0,
                    "the JSON document of a failed run does not say it failed");
        }
        require(!done || (result.linked && result.reportFile == "outfile"),
                "a run done returned no link or no report's name");
        if (done) {
            checkPageResult(result, lines);
        }
        if (done && outputs) {
            checkLoadsAgain(disk, "o.obj", address, *result.linked);
            if (!relocatableReloadLeftOut) {
                checkLoadsAgain(disk, "r.obj", address, *result.linked);
                // Elsewhere, the memory a link of the same inputs there gives.
                const std::string other = input.startAddress == 0 ? "1000" : "0";
                std::vector<std::string> moved = inputs;
                moved.insert(moved.end(), {"-a", other, "-o", "moved"});
                std::istringstream noKeyboard;
                std::ostringstream movedConsole;
                std::ostringstream movedErrors;
                if (zendrel::runLoader(moved, noKeyboard, movedConsole, disk, movedErrors).status ==
                    0) {
                    checkLoadsAgain(disk, "r.obj", other, *result.linked, "moved");
                }
                disk.files.erase("moved");
            }
        }
        std::string written;
        for (const zendrel::Diagnostic& diagnostic : result.diagnostics) {
            written += zendrel::formatDiagnostic(diagnostic);
            checkQuotes(diagnostic, disk);
        }
        // Then the closing count of the warnings, when there were some.
        if (result.warningCount > 0) {
            written += std::to_string(result.warningCount) +
                       (result.warningCount == 1 ? " warning\n" : " warnings\n");
        }
        require(written == errors.str(), "the diagnostics returned are not those written");
        checkShown(lines, "a console line unsafe to show");
        checkShown(errors.str(), "a diagnostic line unsafe to show");
    }
}

// Each warning kept is shown safely, and no more are kept than a run shows.
void checkWarnings(const RunState& state) {
    require(state.warnings.size() <= RunState::maximumWarnings, "too many warnings kept");
    for (const zendrel::Diagnostic& warning : state.warnings) {
        checkShown(zendrel::formatDiagnostic(warning), "warning");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Input input = splitInput(std::string_view(reinterpret_cast<const char*>(data), size));
    checkWholeRun(input);
    checkProgramRun(input);
    zendrel::fuzz::checkMachineRun(std::string_view(reinterpret_cast<const char*>(data), size));

    RunState state;
    state.startAddress = input.startAddress;
    state.nextSectionAddress = input.startAddress;

    Model model;
    model.startAddress = input.startAddress;
    model.nextSectionAddress = input.startAddress;

    for (const std::string_view text : input.texts) {
        const std::optional<std::string> demanded = demandedByFirstRecord(text);
        const std::optional<std::string> expected = model.load(text);
        try {
            // The text in a block of its own: a read past its end is caught, instead of landing
            // in the separator or the next text.
            zendrel::loadObjectText(state, std::string(text));
        } catch (const Failure& failure) {
            require(state.currentPass == 1, "pass 1 failure with pass not 1");
            checkShown(zendrel::formatDiagnostic(failure.diagnostic), "pass 1 diagnostic");
            checkWarnings(state);
            checkMessage(failure.what(), 1);
            require(expected && *expected == failure.what(),
                    "pass 1 failure differs from the model", failure.what());
            checkAgainstModel(state, model);
            if (demanded) {
                require(*demanded == failure.what(), "failure not the one the first record demands",
                        failure.what());
            } else {
                require(failure.what() != std::string_view(zendrel::message::couldNotRead),
                        "a text with characters could not be read");
            }
            return 0;
        }
        checkWarnings(state);
        require(!demanded, "the first record's failure was not raised", demanded.value_or(""));
        require(!expected, "pass 1 succeeded where the model fails", expected.value_or(""));
        checkAgainstModel(state, model);
        checkPassOne(state);
    }

    // Pass 2, predicted: the sections' bytes after pass 1, patched here by the same records.
    std::vector<std::vector<std::uint8_t>> images;
    for (const auto& section : state.SectionList) {
        std::vector<std::uint8_t> bytes(section->image.size());
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = section->image[i];
        }
        images.push_back(std::move(bytes));
    }
    const std::optional<std::string> predicted = applyAll(state, model, images);

    // A pass-2 failure may come from linking or from the image; the report itself never fails.
    std::unique_ptr<zendrel::MemoryImage> image;
    zendrel::AppliedRecords applied;
    try {
        applied = zendrel::linkSections(state);
        image = zendrel::buildMemoryImage(state.SectionList, state.startAddress);
    } catch (const Failure& failure) {
        require(state.currentPass == 2, "pass 2 failure with pass not 2");
        checkMessage(failure.what(), 2);
        require(predicted && *predicted == failure.what(),
                "pass 2 failure differs from the records' own", failure.what());
        return 0;
    }
    require(state.currentPass == 2, "pass 2 ran with pass not 2");
    require(!predicted, "pass 2 succeeded where a record must fail", predicted.value_or(""));
    checkListing(state, model, applied);
    for (std::size_t s = 0; s < images.size(); ++s) {
        // Linked, a section keeps its length; the bytes past it are forgotten.
        const ControlSection& section = *state.SectionList[s];
        images[s].resize(static_cast<std::size_t>(section.length));
        require(section.image.storedSize() == images[s].size() &&
                    std::equal(images[s].begin(), images[s].end(), section.image.data()),
                "patched bytes differ", section.name);
    }
    checkReport(state, images, zendrel::buildReport(state, *image));
    return 0;
}
