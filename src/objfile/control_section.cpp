#include "objfile/control_section.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "common/failure.hpp"
#include "common/format_hex.hpp"
#include "common/hex_field.hpp"
#include "common/limits.hpp"
#include "common/messages.hpp"
#include "objfile/name_check.hpp"

namespace zendrel {

void failDuplicate(std::string_view name, std::uint32_t column) {
    Failure failure = namedFailure(message::duplicateSymbol, name, column);
    failure.diagnostic.kind = DiagnosticKind::DuplicateSymbol;
    failure.pending.kind = PendingLocation::Kind::FirstEntry;
    failure.pending.name = std::string(name);
    throw failure;
}

ControlSection::ControlSection(SymbolTable& table, std::int32_t loadAddress_,
                               const HeaderRecord& header, const SymbolOrigin& origin) {
    loadAddress = loadAddress_;
    length = header.length;
    const auto stored = static_cast<std::size_t>(header.length);
    const std::size_t positions = std::max(minimumSectionBuffer, stored);
    image = SectionBytes(positions, stored);
    byteState = SectionBuffer<ByteState, ByteState::Reserved>(positions, stored);
    name = SymbolName(header.name);
    table.append(SymbolEntry{name, loadAddress}, origin);
}

ControlSection::~ControlSection() {
    // Released in a fixed order: the two buffers, the reference list, the modification records
    // with their names and lines, the reference index (the name is held in place).
    image.release();
    byteState.release();
    std::vector<SymbolEntry>().swap(references);
    std::vector<std::uint32_t>().swap(modifications);
    lastReference_.reset();
    numbers_ = 0;
}

const SymbolEntry* ControlSection::findReference(std::uint32_t number) const {
    if (number >= numbers_ || lastReference_[number].position < 0) {
        return nullptr;
    }
    return &references[static_cast<std::size_t>(lastReference_[number].position)];
}

ReferPlace ControlSection::placeOf(const SymbolEntry& reference) const {
    const auto number = static_cast<std::uint32_t>(reference.value);
    if (number >= numbers_ || lastReference_[number].position != &reference - references.data()) {
        return {};
    }
    return lastReference_[number].place;
}

void ControlSection::appendReference(const SymbolEntry& entry, const ReferPlace& place) {
    const auto number = static_cast<std::uint32_t>(entry.value);
    if (number <= 0xFF) {
        if (number >= numbers_) {
            std::uint32_t grown = std::max<std::uint32_t>(numbers_, 4);
            while (grown <= number) {
                grown *= 2;
            }
            auto index = std::make_unique<NumberSlot[]>(grown);
            std::copy_n(lastReference_.get(), numbers_, index.get());
            lastReference_ = std::move(index);
            numbers_ = static_cast<std::uint16_t>(grown);
        }
        // A number given again takes the place of its earlier entry, the only one a lookup
        // would find: a section holds at most one entry a number, however many refer records
        // repeat them.
        NumberSlot& slot = lastReference_[number];
        if (slot.position >= 0) {
            references[static_cast<std::size_t>(slot.position)] = entry;
            slot.place = place;
            return;
        }
        references.push_back(entry);
        slot = {static_cast<std::int32_t>(references.size() - 1), place};
        return;
    }
    references.push_back(entry);
}

namespace {

// Whether a record's list of warnings takes one more: no more than a run shows, and one to tell
// that some were left out, however many entries of one record have the same slip.
bool roomForWarning(const RecordWarnings& warnings) {
    return warnings.size() <= maximumWarnings;
}

void warnNonHex(RecordWarnings& warnings, std::uint32_t column) {
    if (roomForWarning(warnings) && column != 0) {
        warnings.push_back({column, message::nonHexDigit});
    }
}

} // namespace

RecordWarnings defineSymbols(ControlSection& section, SymbolTable& table, std::string_view line,
                             SymbolOrigin record, NameCommands& commands) {
    RecordWarnings warnings;
    if (line.empty() || line[0] != 'D') {
        return warnings;
    }
    const DefineRecord read = readDefineRecord(line);
    record.header = false;
    std::uint32_t column = 2; // where the entry begins
    for (const DefineEntry& entry : read.entries) {
        const auto absolute = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(section.loadAddress) + entry.address);
        SymbolName entered(entry.name);
        if (commands.renames()) {
            entered = commands.nameOf(entered);
            if (!(entered == SymbolName(entry.name))) {
                commands.enteredRenamed(SymbolName(entry.name));
            }
        }
        if (!table.appendNew(SymbolEntry{entered, absolute}, record)) {
            failDuplicate(entered.view(), column);
        }
        if (const auto slip = checkName(entry.name, column); slip && roomForWarning(warnings)) {
            warnings.push_back(*slip);
        }
        if (roomForWarning(warnings) &&
            entry.address > static_cast<std::uint32_t>(section.length)) {
            warnings.push_back(
                {column + 6, std::string(message::symbolOutsideSection) +
                                 formatHex(entry.address, 4) + " of a section of " +
                                 formatHex(static_cast<std::uint32_t>(section.length), 4) +
                                 " bytes"});
        }
        column += 12;
    }
    warnNonHex(warnings, read.nonHexColumn);
    if (read.truncated) {
        std::string cut(1, '\'');
        cut.append(line.substr(column - 1)).push_back('\'');
        fail(message::truncatedRecord, columnAtLineEnd,
             "entry " + std::to_string(read.entries.size() + 1) + " of the define record, " + cut +
                 " from column " + std::to_string(column) + ", ends before its address (columns " +
                 std::to_string(column + 6) + "-" + std::to_string(column + 11) + ")");
    }
    return warnings;
}

RecordWarnings addReferences(ControlSection& section, std::string_view line,
                             std::uint32_t lineNumber, const NameCommands& commands) {
    RecordWarnings warnings;
    if (line.empty() || line[0] != 'R') {
        return warnings;
    }
    // Entry by entry, as they are read: a long record is never held as a list of its entries.
    const bool renames = commands.renames();
    forEachReferEntry(line, [&](SymbolEntry entry, std::size_t column) {
        if (renames) {
            entry.name = commands.nameOf(entry.name);
        }
        // A number of two hex digits given again: the later entry wins. The section's own 01,
        // which the record before entered, may be given again through the own name, but not
        // another. (Refer records of bare names give numbers that are no digits; they are
        // spared.)
        if (roomForWarning(warnings) && column + 1 <= line.size() &&
            hexDigitValue(line[column - 1]) >= 0 && hexDigitValue(line[column]) >= 0) {
            const SymbolEntry* earlier =
                section.findReference(static_cast<std::uint32_t>(entry.value));
            const bool ownNameAgain = entry.value == 1 && entry.name == section.name &&
                                      earlier != nullptr && earlier->name == section.name;
            if (earlier != nullptr && !ownNameAgain) {
                warnings.push_back(
                    {static_cast<std::uint32_t>(column),
                     std::string(message::referenceTwice) +
                         formatHex(static_cast<std::uint32_t>(entry.value), 2) +
                         " was entered before in this section; this entry replaces it"});
            }
        }
        // The name's column, or the line's end when the entry is cut short before it.
        section.appendReference(
            entry, ReferPlace{lineNumber, static_cast<std::uint32_t>(
                                              std::min<std::size_t>(column + 2, line.size() + 1))});
    });
    section.appendReference(SymbolEntry{section.name, 1});
    return warnings;
}

RecordWarnings storeModification(ControlSection& section, std::string_view line,
                                 std::uint32_t offset) {
    RecordWarnings warnings;
    if (line.empty() || line[0] != 'M') {
        return warnings;
    }
    // The usual record, every character of its numeric fields a hex digit and its sign + or -,
    // has nothing to warn of and is spared a full read (pass 2 reads it).
    const auto hex = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            if (hexDigitValue(line[i]) < 0) {
                return false;
            }
        }
        return true;
    };
    const bool plain =
        line.size() >= 12 && hex(1, 9) && (line[9] == '+' || line[9] == '-') && hex(10, 12);
    if (!plain && roomForWarning(warnings)) {
        const ModificationLine read = readModificationRecord(line);
        if (read.record.form != ModificationForm::Truncated) {
            warnNonHex(warnings, read.nonHexColumn);
            if (line[9] != '+' && line[9] != '-') {
                warnings.push_back({10, message::signNeither});
            }
            if (read.record.form != ModificationForm::Number) {
                if (const auto slip = checkName(read.name.view(), 11)) {
                    warnings.push_back(*slip);
                }
            }
        }
    }
    section.modifications.push_back(offset);
    return warnings;
}

RecordWarnings storeText(ControlSection& section, std::string_view line) {
    RecordWarnings warnings;
    if (line.empty() || line[0] != 'T') {
        return warnings;
    }
    const TextRecord record = readTextRecord(line);
    warnNonHex(warnings, record.nonHexColumn);
    // The pairs the count gives end before column 10 + 2n: a last pair of one digit, and text
    // after the last pair, are the slips of a count miscounted.
    const std::size_t end = 9 + 2 * std::size_t{record.count};
    if (record.count > 0 && line.size() == end - 1) {
        warnings.push_back(
            {static_cast<std::uint32_t>(end - 1),
             message::byteOfOneDigit + formatHex(record.bytes[record.count - 1], 2)});
    }
    if (line.size() > end && line.find_first_not_of(' ', end) != std::string_view::npos) {
        const std::string_view tail = line.substr(end, line.find_last_not_of(' ') + 1 - end);
        const bool pairs =
            tail.size() % 2 == 0 &&
            std::all_of(tail.begin(), tail.end(), [](char c) { return hexDigitValue(c) >= 0; });
        warnings.push_back(
            {static_cast<std::uint32_t>(end + 1),
             message::textPastCount + formatHex(record.count, 2) + " (hex) bytes of its count: " +
                 (pairs ? std::to_string(tail.size() / 2) + " more byte" +
                              (tail.size() == 2 ? " after them is" : "s after them are") +
                              " not loaded"
                        : std::string("what follows them is not read"))});
    }
    const auto length = static_cast<std::uint32_t>(section.length);
    if (record.count > 0 && std::uint64_t{record.start} + record.count > length) {
        const std::uint32_t past = record.start >= length ? 0 : length - record.start;
        warnings.push_back(
            {10 + 2 * past, std::string(message::textPastLength) +
                                formatHex(static_cast<std::uint32_t>(section.length), 4) +
                                " bytes; it is not loaded"});
    }
    section.textCursor = static_cast<std::int32_t>(record.start);
    // The bytes that fit in the section's buffers are stored; a byte past them fails, after those
    // before it.
    const std::size_t size = section.bufferSize();
    const std::size_t fitting =
        record.start >= size ? 0 : std::min<std::size_t>(record.count, size - record.start);
    if (fitting > 0) {
        section.image.store(record.start, record.bytes.data(), fitting);
        // The states of the positions below the length; those past it are never shown.
        const std::size_t stored = section.byteState.storedSize();
        if (record.start < stored) {
            std::fill_n(section.byteState.data() + record.start,
                        std::min<std::size_t>(fitting, stored - record.start), ByteState::Loaded);
        }
        section.textCursor += static_cast<std::int32_t>(fitting);
    }
    if (fitting < record.count) {
        const std::size_t position = std::size_t{record.start} + fitting;
        fail(message::textOutsideSection, static_cast<std::uint32_t>(10 + 2 * fitting),
             "byte " + formatHex(static_cast<std::uint32_t>(fitting + 1), 2) +
                 " (hex) of the record goes to position " +
                 formatHex(static_cast<std::uint32_t>(std::min<std::size_t>(position, 0xFFFFFFFFU)),
                           4) +
                 ", outside the section's buffer of " +
                 formatHex(static_cast<std::uint32_t>(size), 4) + " positions (0000-" +
                 formatHex(static_cast<std::uint32_t>(size - 1), 4) + ")");
    }
    return warnings;
}

} // namespace zendrel
