#include "objfile/records.hpp"

#include <array>
#include <string>

#include "common/failure.hpp"
#include "common/format_hex.hpp"
#include "common/hex_field.hpp"
#include "common/messages.hpp"

namespace zendrel {

namespace {

constexpr std::size_t nameWidth = 6;

} // namespace

HeaderRecord readHeaderRecord(std::string_view line) {
    if (line.size() < 14) {
        fail(message::truncatedRecord, columnAtLineEnd,
             "the header record ends before its length (columns 14-19)");
    }
    HeaderRecord record{line.substr(1, nameWidth), 0};
    record.length = static_cast<std::int32_t>(readHexField(line, 14, 6, record.nonHexColumn));
    return record;
}

DefineRecord readDefineRecord(std::string_view line) {
    DefineRecord record;
    record.entries.reserve((line.size() + 10) / 12);
    for (std::size_t column = 2; column <= line.size(); column += 12) {
        // Blanks after the last entry, as an editor or a tool may leave them, end the record.
        if (line.find_first_not_of(' ', column - 1) == std::string_view::npos) {
            break;
        }
        const std::size_t addressColumn = column + nameWidth;
        if (addressColumn > line.size()) {
            record.truncated = true;
            break;
        }
        record.entries.push_back(
            DefineEntry{line.substr(column - 1, nameWidth),
                        readHexField(line, addressColumn, 6, record.nonHexColumn)});
    }
    return record;
}

ReferRecord readReferRecord(std::string_view line) {
    ReferRecord record;
    record.entries.reserve((line.size() + 6) / 8);
    forEachReferEntry(line, [&](const SymbolEntry& entry, std::size_t /*column*/) {
        record.entries.push_back(entry);
    });
    return record;
}

TextRecord readTextRecord(std::string_view line) {
    // The n-th byte pair begins in column 8 + 2n: a line must reach at least its first character.
    if (line.size() < 8) {
        fail(message::truncatedRecord, columnAtLineEnd,
             "the text record ends before its byte count (columns 8-9)");
    }
    TextRecord record;
    record.start = readHexField(line, 2, 6, record.nonHexColumn);
    record.count = readHexField(line, 8, 2, record.nonHexColumn);
    if (record.count > 0 && line.size() < 8 + 2 * std::size_t{record.count}) {
        // The first pair that does not begin inside the line.
        const std::size_t missing = (line.size() - 8) / 2;
        fail(message::truncatedRecord, columnAtLineEnd,
             "the text record ends before byte " +
                 formatHex(static_cast<std::uint32_t>(missing + 1), 2) + " of its " +
                 formatHex(record.count, 2) + " (hex) bytes (columns " +
                 std::to_string(10 + 2 * missing) + "-" + std::to_string(11 + 2 * missing) + ")");
    }
    // Each pair is a two-column field: its digits up to the first character that is none.
    for (std::uint32_t i = 0; i < record.count; ++i) {
        const std::size_t at = 9 + 2 * std::size_t{i};
        const int high = hexDigitValue(line[at]);
        const int low = at + 1 < line.size() ? hexDigitValue(line[at + 1]) : -1;
        record.bytes[i] = static_cast<std::uint8_t>(high < 0  ? 0
                                                    : low < 0 ? high
                                                              : 16 * high + low);
        if ((high < 0 || low < 0) && record.nonHexColumn == 0) {
            const std::size_t bad = high < 0 ? at : at + 1;
            if (bad < line.size() && line[bad] != ' ') {
                record.nonHexColumn = static_cast<std::uint32_t>(bad + 1);
            }
        }
    }
    return record;
}

ModificationLine readModificationRecord(std::string_view line) {
    ModificationLine result;
    ModificationRecord& record = result.record;
    if (line.size() < 11) {
        record.form = ModificationForm::Truncated;
        return result;
    }
    record.address = readHexField(line, 2, 6, result.nonHexColumn);
    record.halfBytes = static_cast<std::uint8_t>(readHexField(line, 8, 2, result.nonHexColumn));
    record.add = line[9] == '+';
    record.number = static_cast<std::uint8_t>(readHexField(line, 11, 2));
    // Up to column 12 (trailing blanks aside) the line can only be in the number form.
    if (line.find_last_not_of(' ') < 12) {
        readHexField(line, 11, 2, result.nonHexColumn);
        return result;
    }
    const bool twoDigits = hexDigitValue(line[10]) >= 0 && hexDigitValue(line[11]) >= 0;
    record.form = twoDigits ? ModificationForm::NumberOrName : ModificationForm::Name;
    std::array<char, nameWidth> name{' ', ' ', ' ', ' ', ' ', ' '};
    line.substr(10, nameWidth).copy(name.data(), nameWidth);
    result.name = std::string_view(name.data(), nameWidth);
    return result;
}

ModificationLine readModificationAt(std::string_view text, std::size_t offset) {
    const std::string_view rest = offset < text.size() ? text.substr(offset) : std::string_view();
    std::string_view line = rest.substr(0, rest.find('\n'));
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    if (line.find('\r') == std::string_view::npos) {
        return readModificationRecord(line); // the usual line, read where it stands
    }
    // Columns 1-16 of the line without its CRs, and a 17th when anything but blanks follows
    // them: read, they give what the whole line gives, whose columns past 16 are never read.
    constexpr std::size_t read = 16;
    char columns[read + 1];
    std::size_t size = 0;
    for (const char c : line) {
        if (c == '\r') {
            continue;
        }
        if (size < read) {
            columns[size++] = c;
        } else if (c != ' ') {
            columns[size++] = c;
            break;
        }
    }
    return readModificationRecord(std::string_view(columns, size));
}

EndRecord readEndRecord(std::string_view line) {
    EndRecord record;
    if (line.size() > 1) {
        record.address = readHexField(line, 2, 6, record.nonHexColumn);
    }
    return record;
}

} // namespace zendrel
