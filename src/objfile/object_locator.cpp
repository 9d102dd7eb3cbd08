#include "objfile/object_locator.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "common/limits.hpp"
#include "objfile/records.hpp"

namespace zendrel {

namespace {

// Calls `visit(lineNumber, line)` for every non-empty line of `bytes` (pass 1's rules) until it
// returns true.
template <class Visit> void forEachLine(std::string_view bytes, Visit visit) {
    const std::string_view text = bytes.substr(0, std::min(bytes.find('\x1A'), bytes.find('\0')));
    std::uint32_t lineNumber = 0;
    std::string closedUp;
    for (std::size_t begin = 0; begin < text.size();) {
        ++lineNumber;
        const std::size_t end = std::min(text.find('\n', begin), text.size());
        std::string_view line = text.substr(begin, end - begin);
        begin = end + 1;
        if (line.find('\r') != std::string_view::npos) {
            closedUp.assign(line);
            closedUp.erase(std::remove(closedUp.begin(), closedUp.end(), '\r'), closedUp.end());
            line = closedUp;
        }
        if (!line.empty() && visit(lineNumber, line)) {
            return;
        }
    }
}

// A place in a file, for a note.
Diagnostic noteAt(const std::string& file, std::uint32_t line, std::uint32_t column,
                  std::string_view source, std::string message) {
    Diagnostic note;
    note.severity = Severity::Note;
    note.file = file;
    note.column = column;
    note.message = std::move(message);
    placeOnLine(note, line, source);
    return note;
}

// The text of file `index`: `held` when it is that file's, otherwise read again.
std::optional<std::string_view> textOf(std::uint32_t index, std::uint32_t heldIndex,
                                       std::string_view held, DiskInterface& disk,
                                       const std::vector<std::string>& fileNames,
                                       std::string& buffer) {
    if (index == heldIndex && !held.empty()) {
        return held;
    }
    if (index >= fileNames.size() ||
        disk.readFile(fileNames[index], buffer, maximumInputText) != ReadStatus::Read) {
        return std::nullopt;
    }
    return std::string_view(buffer);
}

void locateFirstEntry(Failure& failure, DiskInterface& disk,
                      const std::vector<std::string>& fileNames, std::string_view held) {
    const PendingLocation& pending = failure.pending;
    std::string buffer;
    for (std::uint32_t index = 0; index <= pending.file; ++index) {
        const auto text = textOf(index, pending.file, held, disk, fileNames, buffer);
        if (!text) {
            continue;
        }
        bool found = false;
        forEachLine(*text, [&](std::uint32_t lineNumber, std::string_view line) {
            std::uint32_t column = 0;
            if (line[0] == 'H' && line.size() >= 14 && line.substr(1, 6) == pending.name) {
                column = 2;
            } else if (line[0] == 'D') {
                const DefineRecord record = readDefineRecord(line);
                for (std::size_t k = 0; k < record.entries.size() && column == 0; ++k) {
                    if (record.entries[k].name == pending.name) {
                        column = static_cast<std::uint32_t>(2 + 12 * k);
                    }
                }
            }
            if (column == 0) {
                return false;
            }
            failure.diagnostic.notes.push_back(
                noteAt(fileNames[index], lineNumber, column, line,
                       "'" + pending.name + "' was first entered here, as " +
                           (line[0] == 'H' ? "a section name" : "a defined symbol")));
            found = true;
            return true;
        });
        if (found) {
            return;
        }
    }
}

void locateModification(Failure& failure, DiskInterface& disk,
                        const std::vector<std::string>& fileNames, std::string_view held) {
    const PendingLocation& pending = failure.pending;
    std::string buffer;
    const auto text = textOf(pending.file, pending.file, held, disk, fileNames, buffer);
    if (pending.file < fileNames.size()) {
        failure.diagnostic.file = fileNames[pending.file];
    }
    if (!text) {
        return;
    }
    std::uint32_t headers = 0;
    std::uint32_t records = 0;
    Diagnostic header;
    forEachLine(*text, [&](std::uint32_t lineNumber, std::string_view line) {
        if (line[0] == 'H') {
            ++headers;
            if (headers == pending.section + 1) {
                header = noteAt(fileNames[pending.file], lineNumber, 2, line,
                                "in control section " + std::string(line.substr(1, 6)) +
                                    ", which begins here");
            }
            return false;
        }
        if (line[0] != 'M' || headers != pending.section + 1) {
            return false;
        }
        if (records++ != pending.record) {
            return false;
        }
        placeOnLine(failure.diagnostic, lineNumber, line);
        failure.diagnostic.notes.push_back(header);
        return true;
    });
}

} // namespace

void locateFailure(Failure& failure, DiskInterface& disk, const std::vector<std::string>& fileNames,
                   std::string_view heldBytes) {
    switch (failure.pending.kind) {
    case PendingLocation::Kind::FirstEntry:
        locateFirstEntry(failure, disk, fileNames, heldBytes);
        break;
    case PendingLocation::Kind::Modification:
        locateModification(failure, disk, fileNames, heldBytes);
        break;
    case PendingLocation::Kind::None:
        break;
    }
    failure.pending.kind = PendingLocation::Kind::None;
}

} // namespace zendrel
