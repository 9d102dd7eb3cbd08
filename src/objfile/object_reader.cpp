#include "objfile/object_reader.hpp"

#include <cstring>
#include <stdexcept>
#include <string>

#include "objfile/hex_field.hpp"
#include "objfile/messages.hpp"

namespace zendrel {

namespace {

[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

// The file's bytes as text, made in `bytes` itself: the text ends at the first Ctrl-Z or NUL, and
// every CR before it is squeezed out in place. Returns false when that leaves no character.
bool textInPlace(std::string& bytes, std::string_view& text) {
    char* const begin = bytes.data();
    char* end = begin + bytes.size();
    if (void* ctrlZ = std::memchr(begin, '\x1A', bytes.size())) {
        end = static_cast<char*>(ctrlZ);
    }
    char* textEnd = end;
    if (void* nul = std::memchr(begin, '\0', static_cast<std::size_t>(end - begin))) {
        textEnd = static_cast<char*>(nul);
    }
    char* out = begin;
    for (char* from = begin; from < textEnd;) {
        void* cr = std::memchr(from, '\r', static_cast<std::size_t>(textEnd - from));
        char* stop = cr == nullptr ? textEnd : static_cast<char*>(cr);
        if (out != from) {
            std::memmove(out, from, static_cast<std::size_t>(stop - from));
        }
        out += stop - from;
        from = stop + 1;
    }
    text = std::string_view(begin, static_cast<std::size_t>(out - begin));
    return !text.empty();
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

// Applies the records of one file's text, line by line.
void readRecords(RunState& state, std::string_view all) {
    ControlSection* current = nullptr;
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
            current->modifications.push_back(readModificationRecord(line));
            break;
        default:
            endSection(state, *current, line);
            break;
        }
    }
}

} // namespace

void loadObjectText(RunState& state, std::string_view fileBytes) {
    std::string copy(fileBytes);
    loadObjectBuffer(state, copy);
}

void loadObjectBuffer(RunState& state, std::string& fileBytes) {
    state.currentPass = 1;
    std::string_view text;
    if (!textInPlace(fileBytes, text)) {
        fail(message::couldNotRead);
    }
    readRecords(state, text);
}

} // namespace zendrel
