#include "objfile/object_reader.hpp"

#include <stdexcept>
#include <string>

#include "objfile/hex_field.hpp"
#include "objfile/messages.hpp"

namespace zendrel {

namespace {

[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

// The file's bytes as text: CR characters dropped, the text ended by the first Ctrl-Z or NUL.
std::string textFromBytes(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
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

std::int32_t wrappingAdd(std::int32_t a, std::uint32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + b);
}

void placeSection(RunState& state, std::string_view line) {
    const HeaderFields header = checkHeaderRecord(line);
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
}

void endSection(RunState& state, const ControlSection& section, std::string_view line) {
    if (line.size() > 1) {
        state.executionAddress = wrappingAdd(state.nextSectionAddress, readHexField(line, 2, 6));
    }
    state.nextSectionAddress =
        wrappingAdd(state.nextSectionAddress, static_cast<std::uint32_t>(section.length));
}

} // namespace

void loadObjectText(RunState& state, std::string_view fileBytes) {
    state.currentPass = 1;
    std::string text = textFromBytes(fileBytes);
    if (text.empty()) {
        fail(message::couldNotRead);
    }

    ControlSection* current = nullptr;
    const std::string_view all(text);
    std::size_t begin = 0;
    while (begin < all.size()) {
        std::size_t end = all.find('\n', begin);
        if (end == std::string_view::npos) {
            end = all.size();
        }
        const std::string_view line = all.substr(begin, end - begin);
        begin = end + 1;
        if (line.empty()) {
            continue;
        }
        const char kind = line[0];
        if (kind == 'H') {
            placeSection(state, line);
            current = state.SectionList.back().get();
            continue;
        }
        if (kind != 'D' && kind != 'R' && kind != 'T' && kind != 'M' && kind != 'E') {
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
            current->modifications.emplace_back(line);
            break;
        default:
            endSection(state, *current, line);
            break;
        }
    }
}

} // namespace zendrel
