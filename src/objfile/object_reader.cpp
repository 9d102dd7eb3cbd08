#include "objfile/object_reader.hpp"

#include <algorithm>
#include <memory>
#include <string_view>

#include "common/failure.hpp"
#include "common/limits.hpp"
#include "common/messages.hpp"
#include "objfile/records.hpp"

namespace zendrel {

namespace {

std::int32_t wrappingAdd(std::int32_t a, std::uint32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + b);
}

// Header record: a new section at the next load address, which becomes the current one.
ControlSection& placeSection(RunState& state, std::string_view line) {
    const HeaderRecord header = readHeaderRecord(line);
    if (state.ExternalSymbolTable.contains(header.name)) {
        fail(message::duplicateSymbol + std::string(header.name));
    }
    // The section lands in the memory image right after every earlier section; it must fit there.
    const std::int64_t start = static_cast<std::int64_t>(state.startAddress) + state.packedLength;
    if (state.startAddress < 0 || start + header.length > memorySize) {
        fail(message::sectionExceedsMemory + std::string(header.name));
    }
    state.SectionList.push_back(std::make_unique<ControlSection>(state.ExternalSymbolTable,
                                                                 state.nextSectionAddress, line));
    state.packedLength += header.length;
    state.SectionList.back()->file = state.filesLoaded - 1;
    return *state.SectionList.back();
}

// End record: the execution address, if it gives one, and the load address of the next section.
void endSection(RunState& state, const ControlSection& section, std::string_view line) {
    const EndRecord record = readEndRecord(line);
    if (record.address) {
        state.executionAddress = wrappingAdd(state.nextSectionAddress, *record.address);
    }
    state.nextSectionAddress =
        wrappingAdd(state.nextSectionAddress, static_cast<std::uint32_t>(section.length));
}

// Applies one record line, line `lineNumber` of its file; `current` is the section of the file
// being read, if any yet.
void applyRecord(RunState& state, ControlSection*& current, std::string_view line,
                 std::uint32_t lineNumber) {
    const char kind = line[0];
    if (kind == 'H') {
        current = &placeSection(state, line);
        return;
    }
    if (std::string_view("DRTME").find(kind) == std::string_view::npos) {
        fail(message::unknownRecordType);
    }
    if (current == nullptr) {
        fail(message::missingHeader);
    }
    switch (kind) {
    case 'D':
        defineSymbols(*current, state.ExternalSymbolTable, line);
        break;
    case 'R':
        addReferences(*current, line);
        break;
    case 'T':
        storeText(*current, line);
        break;
    case 'M':
        storeModification(*current, line);
        if (state.keepModificationLines) {
            current->addModificationLine(lineNumber);
        }
        break;
    default:
        endSection(state, *current, line);
        break;
    }
}

} // namespace

void loadObjectText(RunState& state, std::string_view fileBytes) {
    state.currentPass = 1;
    ++state.filesLoaded;
    // The text ends at the first Ctrl-Z or NUL; a text of nothing but CRs has no record either.
    const std::string_view text =
        fileBytes.substr(0, std::min(fileBytes.find('\x1A'), fileBytes.find('\0')));
    if (text.find_first_not_of('\r') == std::string_view::npos) {
        fail(message::couldNotRead);
    }
    // One record per line, every CR dropped; empty lines are skipped.
    ControlSection* current = nullptr;
    std::string closedUp; // a line with a CR anywhere but at its end, without its CRs
    std::uint32_t lineNumber = 0;
    for (std::size_t begin = 0; begin < text.size();) {
        ++lineNumber;
        const std::size_t end = std::min(text.find('\n', begin), text.size());
        std::string_view line = text.substr(begin, end - begin);
        begin = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.find('\r') != std::string_view::npos) {
            closedUp.assign(line);
            closedUp.erase(std::remove(closedUp.begin(), closedUp.end(), '\r'), closedUp.end());
            line = closedUp;
        }
        if (!line.empty()) {
            applyRecord(state, current, line, lineNumber);
        }
    }
}

void loadObjectFile(RunState& state, DiskInterface& disk, const std::string& fileName,
                    std::string& fileBytes, std::size_t limit) {
    state.currentPass = 1;
    const ReadStatus status = disk.readFile(fileName, fileBytes, limit);
    if (status == ReadStatus::TooLarge) {
        fail(message::inputTooLarge);
    }
    if (status != ReadStatus::Read) {
        fail(message::couldNotRead);
    }
    loadObjectText(state, fileBytes);
}

void readObjectFiles(RunState& state, DiskInterface& disk,
                     const std::vector<std::string>& fileNames, std::size_t limit) {
    state.nextSectionAddress = state.startAddress;
    // One buffer for every file: each is read into the memory of the one before. Each file may
    // hold what the files before it left of the limit.
    std::string fileBytes;
    std::size_t read = 0;
    for (const std::string& fileName : fileNames) {
        loadObjectFile(state, disk, fileName, fileBytes, limit - read);
        read += fileBytes.size();
    }
}

} // namespace zendrel
