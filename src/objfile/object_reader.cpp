#include "objfile/object_reader.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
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

// Where the file's text ends: at the first Ctrl-Z, or at the first NUL before it.
std::size_t textLength(std::span<const char> bytes) {
    const char* const begin = bytes.data();
    std::size_t end = bytes.size();
    if (end == 0) {
        return 0;
    }
    if (const void* ctrlZ = std::memchr(begin, '\x1A', end)) {
        end = static_cast<std::size_t>(static_cast<const char*>(ctrlZ) - begin);
    }
    if (const void* nul = std::memchr(begin, '\0', end)) {
        end = static_cast<std::size_t>(static_cast<const char*>(nul) - begin);
    }
    return end;
}

// The first LF or CR from `at` on, or `end`. Sixteen characters at a time where the processor
// compares them side by side, eight at a time (as one word) elsewhere.
char* findLineBreak(char* at, const char* const end) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; end - at >= 16; at += 16) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const int found =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chars, lf), _mm_cmpeq_epi8(chars, cr)));
        if (found != 0) {
            return at + std::countr_zero(static_cast<unsigned>(found));
        }
    }
#endif
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    for (; end - at >= 8; at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, sizeof word);
        // The high bit of each byte that equals LF or CR, and maybe of bytes above the first such
        // byte: the lowest bit set marks the first.
        const std::uint64_t lfs = word ^ (ones * '\n');
        const std::uint64_t crs = word ^ (ones * '\r');
        const std::uint64_t found =
            (((lfs - ones) & ~lfs) | ((crs - ones) & ~crs)) & (ones * 0x80U);
        if (found != 0) {
            static_assert(std::endian::native == std::endian::little);
            return at + std::countr_zero(found) / 8;
        }
    }
    while (at < end && *at != '\n' && *at != '\r') {
        ++at;
    }
    return at;
}

// Calls `onLine` with every line of the text `begin`..`end`, in order: the text is split at each
// LF, every CR is dropped (a line with a CR anywhere but at its end is closed up in place, so the
// text changes), and empty lines are skipped. Returns whether the text holds any character but CR.
template <class OnLine> bool forEachLine(char* const begin, char* const end, OnLine onLine) {
    bool anyCharacter = false;
    char* lineBegin = begin;
    char* firstCr = nullptr; // the current line's first CR, if it has one
    const auto finishLine = [&](char* stop) {
        char* lineEnd = stop;
        if (firstCr != nullptr) {
            // The usual CR LF just ends the line sooner; other CRs are squeezed out.
            lineEnd = firstCr + 1 == stop ? firstCr : std::remove(firstCr, stop, '\r');
        }
        if (lineEnd != lineBegin) {
            anyCharacter = true;
            onLine(std::string_view(lineBegin, static_cast<std::size_t>(lineEnd - lineBegin)));
        }
    };
    for (char* at = begin;;) {
        char* const found = findLineBreak(at, end);
        if (found == end) {
            finishLine(end);
            return anyCharacter;
        }
        at = found + 1;
        if (*found == '\r') {
            firstCr = firstCr == nullptr ? found : firstCr;
            continue;
        }
        anyCharacter = true; // an LF is a character of the text
        finishLine(found);
        lineBegin = at;
        firstCr = nullptr;
    }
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

// Applies one record of a file's text: `current` is the file's section being read, if any.
void applyRecord(RunState& state, ControlSection*& current, std::string_view line) {
    const char kind = line[0];
    if (kind == 'H') {
        placeSection(state, line);
        current = state.SectionList.back().get();
        return;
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
        if (current->modifications.capacity() == 0) {
            current->modifications.reserve(32); // a section mostly has tens of records
        }
        current->modifications.push_back(readModificationRecord(line));
        break;
    default:
        endSection(state, *current, line);
        break;
    }
}

} // namespace

void loadObjectText(RunState& state, std::string_view fileBytes) {
    std::string copy(fileBytes);
    loadObjectBuffer(state, std::span<char>(copy.data(), copy.size()));
}

void loadObjectBuffer(RunState& state, std::span<char> fileBytes) {
    state.currentPass = 1;
    char* const begin = fileBytes.data();
    ControlSection* current = nullptr;
    // A text of nothing but CRs has no record either, so it fails before anything has changed.
    if (!forEachLine(begin, begin + textLength(fileBytes),
                     [&](std::string_view line) { applyRecord(state, current, line); })) {
        fail(message::couldNotRead);
    }
}

} // namespace zendrel
