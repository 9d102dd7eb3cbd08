#include "report/object_program.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "common/failure.hpp"
#include "common/format_hex.hpp"
#include "common/limits.hpp"
#include "common/messages.hpp"
#include "link/field.hpp"
#include "objfile/object_locator.hpp"
#include "objfile/source_file.hpp"

namespace zendrel {

namespace {

// The most bytes a text record holds, as assemblers write them.
constexpr std::size_t textRecordBytes = 30;
// The largest number of a six-digit field.
constexpr std::int64_t sixDigits = 0xFFFFFF;
// The names a refer record can number after the section's own 01: 02 to FF.
constexpr std::size_t maximumNeededNames = 0xFF - 1;

// `value` in exactly `digits` hex digits, the lowest ones.
void appendField(std::string& out, std::uint32_t value, int digits) {
    const std::string text = formatHex(value, digits);
    out.append(text, text.size() - static_cast<std::size_t>(digits), std::string::npos);
}

// What the program's records share: its name, where it was linked and how its lines end.
struct Program {
    std::string name; // six characters
    std::int64_t start = 0;
    std::int64_t length = 0;
    const char* lineEnd = "\n";
};

Program programOf(const RunState& state, const MemoryImage& image, const ProgramForm& form) {
    Program program;
    if (form.name) {
        const std::string& given = *form.name;
        if (given.empty() || given.size() > 6 ||
            given.find_first_of(std::string("\r\n\x1A\0", 4)) != std::string::npos) {
            fail(message::programNameInvalid);
        }
        program.name = given;
    } else if (!state.SectionList.empty()) {
        program.name = state.SectionList.front()->name.view();
    }
    program.name.resize(6, ' ');
    // A link of no section succeeds at any start address, but a program of it (one header, no
    // bytes) loads only where a section may stand: its header could not even give the address
    // past six digits.
    if (state.startAddress < 0 || state.startAddress > memorySize) {
        fail(message::programOutsideMemory, 0,
             "the program would be loaded at " +
                 formatHex(static_cast<std::uint32_t>(state.startAddress), 4) +
                 ", where no section can be loaded: memory is 00000..FFFFF");
    }
    program.start = state.startAddress;
    program.length = state.SectionList.empty() ? 0 : image.endAddress - program.start;
    program.lineEnd = form.crlf ? "\r\n" : "\n";
    return program;
}

void appendHeader(std::string& out, const Program& program, std::int64_t start) {
    out += 'H';
    out += program.name;
    appendField(out, static_cast<std::uint32_t>(start), 6);
    appendField(out, static_cast<std::uint32_t>(program.length), 6);
    out += program.lineEnd;
}

// Text records of at most 30 bytes for every run of stored bytes among the program's `length`
// bytes at `bytes`, whose states are at `states`: a byte no text record stored ends a record.
void appendText(std::string& out, const Program& program, const std::uint8_t* bytes,
                const ByteState* states) {
    const auto length = static_cast<std::size_t>(program.length);
    for (std::size_t at = 0; at < length;) {
        if (states[at] != ByteState::Loaded) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < length && end - at < textRecordBytes && states[end] == ByteState::Loaded) {
            ++end;
        }
        out += 'T';
        appendField(out, static_cast<std::uint32_t>(at), 6);
        appendField(out, static_cast<std::uint32_t>(end - at), 2);
        for (std::size_t b = at; b < end; ++b) {
            appendField(out, bytes[b], 2);
        }
        out += program.lineEnd;
        at = end;
    }
}

// Whether an end record of the run gave the execution address: without one it is 0 wherever the
// program is loaded. A section the library search loaded gives none.
bool executionAddressGiven(const RunState& state) {
    return std::any_of(state.SectionList.begin(), state.SectionList.end(), [](const auto& section) {
        return section->givesEndAddress && !section->loadedBySearch;
    });
}

// The end record: the first executable instruction from the program's start, or none when no
// section gave one.
void appendEnd(std::string& out, const Program& program, const RunState& state) {
    const std::int32_t executionAddress = state.executionAddress;
    const std::int64_t offset = std::int64_t{executionAddress} - program.start;
    out += 'E';
    if (!executionAddressGiven(state)) {
        // none to give
    } else if (offset >= 0 && offset <= sixDigits) {
        appendField(out, static_cast<std::uint32_t>(offset), 6);
    } else {
        fail(message::executionAddressOutside, 0,
             "it lies at " + formatHex(static_cast<std::uint32_t>(executionAddress), 4) +
                 ", which no end record of a program loaded at " +
                 formatHex(static_cast<std::uint32_t>(program.start), 4) + " can give");
    }
    out += program.lineEnd;
}

// Where the byte `address` of section `s` (by the section's load address) lies in the image: the
// same address unless an end record was missing or given twice before it.
std::int64_t placedAddress(const RunState& state, const MemoryImage& image, std::size_t s,
                           std::uint32_t address) {
    const auto offset = address - static_cast<std::uint32_t>(state.SectionList[s]->loadAddress);
    return image.sectionStarts[s] + std::int64_t{offset};
}

// Where a record's field begins in its section, from the section's first byte.
std::uint32_t offsetInSection(const AppliedModification& record) {
    return record.address - static_cast<std::uint32_t>(record.section.loadAddress);
}

// Whether a record's field begins at or past its section's length. The link keeps no byte
// there once the section's records are applied, so the record changes nothing in the image,
// and the program needs no record of it: the bytes past the section there are the next
// section's, which the record never touched.
bool beginsPastTheEnd(const AppliedModification& record) {
    return offsetInSection(record) >= static_cast<std::uint32_t>(record.section.length);
}

// One field the records applied to: its address in the image, half-bytes and the sum of their
// signs, and where its first record stands.
struct Field {
    std::int64_t address = 0;
    std::uint32_t halfBytes = 0;
    std::int64_t moves = 0; // plus records less minus records: how often the load address is in it
    std::size_t section = 0;
    std::uint32_t line = 0;
    [[nodiscard]] std::int64_t end() const { return address + std::int64_t(fieldBytes(halfBytes)); }
};

[[noreturn]] void refuse(const RunState& state, const Field& field, const char* message,
                         const std::string& detail) {
    Failure failure(message, 2,
                    "the " + std::to_string(field.halfBytes) + "-half-byte field at " +
                        formatHex(static_cast<std::uint32_t>(field.address), 4) + " " + detail);
    placeOnModification(failure, state, *state.SectionList[field.section], field.line);
    throw failure;
}

// Refuses a field that begins inside its section and runs past its end at `sectionEnd`: the link
// patches the bytes past the end and then drops them, keeping only their carry into the
// section's, while a record of the program would patch the bytes after the section too.
[[noreturn]] void refusePastTheEnd(const RunState& state, const Field& field,
                                   std::int64_t sectionEnd) {
    refuse(state, field, message::relocatedPastLength,
           "runs past the end of section " +
               std::string(state.SectionList[field.section]->name.view()) + " at " +
               formatHex(static_cast<std::uint32_t>(sectionEnd), 4) +
               ": a link keeps only the carry from its bytes past the end into the section's, "
               "and a record of the program would patch the bytes that follow");
}

// Every field a record applied to, in the order its first record was applied; the records of
// one address and width are one field.
std::vector<Field> fieldsOf(const RunState& state, const MemoryImage& image,
                            const AppliedRecords& applied) {
    std::vector<Field> fields;
    std::map<std::pair<std::int64_t, std::uint32_t>, std::size_t> byPlace;
    applied.forEach(state, [&](const AppliedModification& record) {
        // A field left unresolved on purpose holds no address: it does not move.
        if (record.halfBytes == 0 || record.unresolved || beginsPastTheEnd(record)) {
            return;
        }
        const std::int64_t address =
            placedAddress(state, image, record.sectionIndex, record.address);
        const auto [at, added] = byPlace.try_emplace({address, record.halfBytes}, fields.size());
        if (added) {
            fields.push_back(Field{address, record.halfBytes, 0, record.sectionIndex, record.line});
        }
        fields[at->second].moves += record.add ? 1 : -1;
    });
    return fields;
}

// A record left unresolved on purpose (NOCALL): where its field is, how wide, its sign and the
// name it needs, six characters.
struct UnresolvedUse {
    std::int64_t address = 0;
    std::uint32_t halfBytes = 0;
    bool add = true;
    std::string name;
};

std::vector<UnresolvedUse> unresolvedUses(const RunState& state, const MemoryImage& image,
                                          const AppliedRecords& applied) {
    std::vector<UnresolvedUse> uses;
    applied.forEach(state, [&](const AppliedModification& record) {
        // A field past its section's end: what a later link patches there it drops. One of no
        // width is kept, as it changes nothing anywhere.
        if (!record.unresolved || (record.halfBytes > 0 && beginsPastTheEnd(record))) {
            return;
        }
        const std::int64_t address =
            placedAddress(state, image, record.sectionIndex, record.address);
        if (record.halfBytes > 0) {
            const std::uint32_t inside =
                static_cast<std::uint32_t>(record.section.length) - offsetInSection(record);
            if (fieldBytes(record.halfBytes) > inside) {
                refusePastTheEnd(
                    state, Field{address, record.halfBytes, 0, record.sectionIndex, record.line},
                    address + std::int64_t{inside});
            }
        }
        std::string name(record.symbol.name.view());
        name.resize(6, ' ');
        uses.push_back({address, record.halfBytes, record.add, std::move(name)});
    });
    return uses;
}

// Refuses the fields whose value no modification record can move exactly with the load address.
void refuseInexactFields(const RunState& state, const MemoryImage& image,
                         std::vector<Field> fields) {
    for (const Field& field : fields) {
        if (field.moves == 0) {
            continue;
        }
        const ControlSection& section = *state.SectionList[field.section];
        const std::int64_t sectionEnd = image.sectionStarts[field.section] + section.length;
        if (field.end() > sectionEnd) {
            refusePastTheEnd(state, field, sectionEnd);
        }
        // A byte no text record stored, less significant than one a text record stored: the
        // program cannot hold its part of the field, whose carry into the stored byte depends
        // on the load address.
        bool loaded = false;
        for (std::int64_t at = field.address; at < field.end(); ++at) {
            if (image.stateAt(at) == ByteState::Loaded) {
                loaded = true;
            } else if (loaded) {
                refuse(state, field, message::relocatedOverReserved,
                       "holds a byte no text record stored at " +
                           formatHex(static_cast<std::uint32_t>(at), 4) +
                           ", below a stored byte it carries into by an amount that depends on "
                           "the load address");
            }
        }
    }
    // In address order: a field that begins before another ends overlaps it. Each record of
    // either moves with the load address, and a carry one drops the other keeps, even where the
    // records of each field cancel out. Only the bytes inside a field's section count: the link
    // drops the others.
    for (Field& field : fields) {
        const ControlSection& section = *state.SectionList[field.section];
        const std::int64_t sectionEnd = image.sectionStarts[field.section] + section.length;
        if (field.end() > sectionEnd) {
            field.halfBytes = static_cast<std::uint32_t>(
                2 * std::max<std::int64_t>(sectionEnd - field.address, 0));
        }
    }
    std::stable_sort(fields.begin(), fields.end(),
                     [](const Field& a, const Field& b) { return a.address < b.address; });
    const Field* reaching = nullptr; // of the fields so far, the one that ends last
    for (const Field& field : fields) {
        if (field.halfBytes == 0) {
            continue;
        }
        if (reaching != nullptr && field.address < reaching->end()) {
            refuse(state, field, message::relocatedOverlap,
                   "overlaps the " + std::to_string(reaching->halfBytes) + "-half-byte field at " +
                       formatHex(static_cast<std::uint32_t>(reaching->address), 4) + " (line " +
                       std::to_string(reaching->line) +
                       "): the carries between them depend on the order applied and on the load "
                       "address");
        }
        if (reaching == nullptr || field.end() > reaching->end()) {
            reaching = &field;
        }
    }
}

} // namespace

std::string buildObjectProgram(const RunState& state, const MemoryImage& image,
                               const ProgramForm& form) {
    const Program program = programOf(state, image, form);
    std::string out;
    appendHeader(out, program, program.start);
    const auto start = static_cast<std::size_t>(std::max<std::int64_t>(program.start, 0));
    if (program.length > 0) {
        appendText(out, program, image.bytes.data() + start, image.states.data() + start);
    }
    appendEnd(out, program, state);
    return out;
}

std::string buildRelocatableProgram(const RunState& state, const MemoryImage& image,
                                    const AppliedRecords& applied, const ProgramForm& form) {
    const Program program = programOf(state, image, form);
    std::vector<Field> fields = fieldsOf(state, image, applied);
    refuseInexactFields(state, image, fields);

    std::string out;
    appendHeader(out, program, 0);
    // Every symbol but the section's own name, from the section's start, six to a record.
    int entries = 0;
    for (const SymbolEntry& entry : state.ExternalSymbolTable.entries()) {
        if (entry.name == std::string_view(program.name)) {
            if (!state.SectionList.empty() && state.SectionList.front()->name == entry.name) {
                continue; // the first section, which the program begins with
            }
            fail(message::programNameIsSymbol + program.name);
        }
        const std::int64_t offset = std::int64_t{entry.value} - program.start;
        if (offset < 0 || offset > sixDigits) {
            fail(message::symbolBeyondDefine + std::string(entry.name.view()), 0,
                 "its address " + formatHex(static_cast<std::uint32_t>(entry.value), 4) +
                     " lies below the program or more than FFFFFF past its start");
        }
        out += entries % 6 == 0 ? (entries == 0 ? "D" : std::string(program.lineEnd) + "D") : "";
        std::string name(entry.name.view());
        name.resize(6, ' ');
        out += name;
        appendField(out, static_cast<std::uint32_t>(offset), 6);
        ++entries;
    }
    if (entries > 0) {
        out += program.lineEnd;
    }
    // A refer record gives the section itself the reference number 01, and each symbol a record
    // left unresolved on purpose, which a later link still needs, the next number in the order
    // first used: a name alone would be read as a number when its first two characters are hex
    // digits.
    const std::vector<UnresolvedUse> unresolved = unresolvedUses(state, image, applied);
    std::vector<std::string> needed;
    for (const UnresolvedUse& use : unresolved) {
        if (std::find(needed.begin(), needed.end(), use.name) == needed.end()) {
            needed.push_back(use.name);
        }
    }
    if (needed.size() > maximumNeededNames) {
        fail(message::unresolvedBeyondRefer, 0,
             "the program needs " + std::to_string(needed.size()) +
                 " names left unresolved; one refer record numbers at most " +
                 std::to_string(maximumNeededNames) + " beside the section's own 01");
    }
    out += 'R';
    for (std::size_t n = 0; n < needed.size(); ++n) {
        appendField(out, static_cast<std::uint32_t>(n + 2), 2);
        out += needed[n];
    }
    out += program.lineEnd;

    // The bytes as a link at address 0 leaves them: each moving field less its moves times the
    // load address.
    const auto start = static_cast<std::size_t>(std::max<std::int64_t>(program.start, 0));
    const auto length = static_cast<std::size_t>(program.length);
    std::vector<std::uint8_t> bytes(image.bytes.data() + start,
                                    image.bytes.data() + start + length);
    for (const Field& field : fields) {
        for (std::int64_t k = 0; k < (field.moves < 0 ? -field.moves : field.moves); ++k) {
            patchField(bytes.data() + (field.address - program.start), fieldBytes(field.halfBytes),
                       field.halfBytes, field.moves < 0, state.startAddress);
        }
    }
    if (length > 0) {
        appendText(out, program, bytes.data(), image.states.data() + start);
    }
    std::stable_sort(fields.begin(), fields.end(),
                     [](const Field& a, const Field& b) { return a.address < b.address; });
    for (const Field& field : fields) {
        for (std::int64_t k = 0; k < (field.moves < 0 ? -field.moves : field.moves); ++k) {
            out += 'M';
            appendField(out, static_cast<std::uint32_t>(field.address - program.start), 6);
            appendField(out, field.halfBytes, 2);
            out += field.moves < 0 ? "-01" : "+01";
            out += program.lineEnd;
        }
    }
    // The fields left unresolved on purpose keep a record of the number of the name they need.
    for (const UnresolvedUse& use : unresolved) {
        out += 'M';
        appendField(out, static_cast<std::uint32_t>(use.address - program.start), 6);
        appendField(out, use.halfBytes, 2);
        out += use.add ? '+' : '-';
        const auto number = std::find(needed.begin(), needed.end(), use.name) - needed.begin() + 2;
        appendField(out, static_cast<std::uint32_t>(number), 2);
        out += program.lineEnd;
    }
    appendEnd(out, program, state);
    return out;
}

} // namespace zendrel
