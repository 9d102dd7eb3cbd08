#include "objfile/control_section.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "objfile/hex_field.hpp"
#include "objfile/messages.hpp"

namespace zendrel {

namespace {

constexpr std::size_t nameWidth = 6;

[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

} // namespace

namespace {

std::uint64_t mixBits(std::uint64_t x) {
    x ^= x >> 30U;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27U;
    x *= 0x94D049BB133111EBULL;
    return x ^ (x >> 31U);
}

// A 32-bit hash of a name's eight bytes.
std::uint32_t hashName(const SymbolName& name) {
    return static_cast<std::uint32_t>(mixBits(name.word() ^ 0x9E3779B97F4A7C15ULL) >> 32U);
}

// The name as the table holds it; false when `text` cannot be a name (too long, or a NUL in it),
// so that no entry can carry it.
bool keyOf(std::string_view text, SymbolName& key) {
    key = SymbolName(text);
    return key.size() == text.size();
}

constexpr std::uint64_t slotHash(std::uint64_t slot) {
    return slot >> 32U;
}
constexpr std::size_t slotIndex(std::uint64_t slot) {
    return static_cast<std::size_t>((slot & 0xFFFFFFFFULL) - 1);
}
constexpr std::uint64_t makeSlot(std::uint32_t hash, std::size_t index) {
    return (static_cast<std::uint64_t>(hash) << 32U) | (static_cast<std::uint64_t>(index) + 1);
}

} // namespace

std::size_t SymbolTable::slotOf(const SymbolName& name, std::uint32_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const std::uint64_t slot = slots_[at];
        if (slot == 0 || (slotHash(slot) == hash && entries_[slotIndex(slot)].name == name)) {
            return at;
        }
    }
}

void SymbolTable::grow() {
    std::vector<std::uint64_t> old(slots_.empty() ? 16 : slots_.size() * 2, 0);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const std::uint64_t slot : old) {
        if (slot != 0) {
            std::size_t at = slotHash(slot) & mask;
            while (slots_[at] != 0) {
                at = (at + 1) & mask;
            }
            slots_[at] = slot;
        }
    }
}

void SymbolTable::reserveEntry() {
    if (entries_.size() >= 0xFFFFFFFFU) {
        throw std::length_error("symbol table full");
    }
    if (slots_.empty()) {
        grow();
    }
}

void SymbolTable::appendAt(std::size_t slot, std::uint32_t hash, const SymbolEntry& entry) {
    names_ += slots_[slot] == 0 ? 1 : 0;
    slots_[slot] = makeSlot(hash, entries_.size());
    entries_.push_back(SymbolEntry(entry));
    if (5 * names_ > 4 * slots_.size()) {
        grow();
    }
}

void SymbolTable::append(const SymbolEntry& entry) {
    reserveEntry();
    const std::uint32_t hash = hashName(entry.name);
    appendAt(slotOf(entry.name, hash), hash, entry);
}

SymbolTable::Probe SymbolTable::probe(std::string_view name) const {
    Probe result;
    result.fits = keyOf(name, result.key);
    result.hash = hashName(result.key);
    result.slotCount = slots_.size();
    if (!slots_.empty()) {
        result.firstSlot = slots_[result.hash & (slots_.size() - 1)];
    }
    return result;
}

bool SymbolTable::appendNew(const Probe& probe, std::int32_t value) {
    if (!probe.fits) {
        append(SymbolEntry{probe.key, value}); // no entry can carry the name as given: it is new
        return true;
    }
    reserveEntry();
    const std::size_t first = probe.hash & (slots_.size() - 1);
    // The usual case: the slot was empty when probed and still is, so the name is new.
    const std::size_t slot =
        probe.slotCount == slots_.size() && probe.firstSlot == 0 && slots_[first] == 0
            ? first
            : slotOf(probe.key, probe.hash);
    if (slots_[slot] != 0) {
        return false;
    }
    appendAt(slot, probe.hash, SymbolEntry{probe.key, value});
    return true;
}

bool SymbolTable::appendNew(std::string_view name, std::int32_t value) {
    return appendNew(probe(name), value);
}

bool SymbolTable::contains(std::string_view name) const {
    return findLast(name) != nullptr;
}

const SymbolEntry* SymbolTable::findLast(std::string_view name) const {
    SymbolName key;
    if (slots_.empty() || !keyOf(name, key)) {
        return nullptr;
    }
    const std::uint64_t slot = slots_[slotOf(key, hashName(key))];
    return slot == 0 ? nullptr : &entries_[slotIndex(slot)];
}

void SymbolTable::findLastOfEach(const std::vector<SymbolEntry>& names,
                                 std::vector<const SymbolEntry*>& found) const {
    found.assign(names.size(), nullptr);
    if (slots_.empty()) {
        return;
    }
    const std::size_t mask = slots_.size() - 1;
    // The names go in rounds of up to 64, which is most sections' whole list.
    constexpr std::size_t round = 64;
    std::uint32_t hashes[round];
    std::uint64_t firstSlots[round];
    for (std::size_t begin = 0; begin < names.size(); begin += round) {
        const std::size_t count = std::min(round, names.size() - begin);
        for (std::size_t k = 0; k < count; ++k) {
            hashes[k] = hashName(names[begin + k].name);
            firstSlots[k] = slots_[hashes[k] & mask];
        }
        for (std::size_t k = 0; k < count; ++k) {
            if (firstSlots[k] == 0) {
                continue; // the name's first slot is empty: the name is not in the table
            }
            const std::uint64_t slot = slots_[slotOf(names[begin + k].name, hashes[k])];
            found[begin + k] = slot == 0 ? nullptr : &entries_[slotIndex(slot)];
        }
    }
}

void SymbolTable::release() {
    entries_.clear(); // entries destroyed first to last
    std::vector<std::uint64_t>().swap(slots_);
    names_ = 0;
}

ControlSection::ControlSection(SymbolTable& table, std::int32_t loadAddress_,
                               std::string_view headerLine) {
    const HeaderFields header = checkHeaderRecord(headerLine);
    textCursor = 0;
    loadAddress = loadAddress_;
    length = header.length;
    const std::size_t positions =
        std::max(minimumSectionBuffer, static_cast<std::size_t>(header.length));
    const auto stored = static_cast<std::size_t>(header.length);
    image = SectionBuffer<std::uint8_t>(positions, stored, 0);
    byteState = SectionBuffer<ByteState>(positions, stored, ByteState::Reserved);
    name = std::string(header.name);
    table.append(SymbolEntry{name, loadAddress});
}

ControlSection::~ControlSection() {
    // Released in a fixed order: the two buffers, the reference list, the modification records,
    // the name.
    image.release();
    byteState.release();
    std::vector<SymbolEntry>().swap(references);
    std::vector<ModificationRecord>().swap(modifications);
    std::string().swap(name);
}

const SymbolEntry* ControlSection::findReference(std::uint32_t number) const {
    if (number >= lastReference_.size()) {
        return nullptr;
    }
    const std::int32_t index = lastReference_[number];
    return index < 0 ? nullptr : &references[static_cast<std::size_t>(index)];
}

void ControlSection::appendReference(SymbolEntry entry) {
    // Reference numbers are two hex digits; the list answers for 0 to 0xFF.
    const auto number = static_cast<std::uint32_t>(entry.value);
    if (number <= 0xFF) {
        if (number >= lastReference_.size()) {
            // Numbers mostly count up from 2, one more each entry: room for the usual few at once.
            lastReference_.reserve(std::max<std::size_t>(number + 1, 32));
            lastReference_.resize(number + 1, -1);
        }
        lastReference_[number] = static_cast<std::int32_t>(references.size());
    }
    references.push_back(entry);
}

HeaderFields checkHeaderRecord(std::string_view line) {
    // The length field begins in column 14; a line that ends before it has no length.
    if (line.size() < 14) {
        fail(message::truncatedRecord);
    }
    return HeaderFields{line.substr(1, nameWidth),
                        static_cast<std::int32_t>(readHexField(line, 14, 6))};
}

void defineSymbols(ControlSection& section, SymbolTable& table, std::string_view line) {
    if (line.empty() || line[0] != 'D') {
        return;
    }
    // Each entry: a six-column name, then a six-column relative address. Entries are taken in
    // batches: first every name of the batch is probed, so that their reads of the index overlap,
    // then they are entered one by one, in order, each with its checks.
    constexpr std::size_t batch = 8;
    SymbolTable::Probe probes[batch];
    for (std::size_t column = 2; column <= line.size();) {
        std::size_t probed = 0;
        for (std::size_t at = column; probed < batch && at + nameWidth <= line.size(); at += 12) {
            probes[probed++] = table.probe(line.substr(at - 1, nameWidth));
        }
        for (std::size_t k = 0; k < batch && column <= line.size(); ++k, column += 12) {
            const std::size_t addressColumn = column + nameWidth;
            if (addressColumn > line.size()) {
                fail(message::truncatedRecord);
            }
            const std::string_view name = line.substr(column - 1, nameWidth);
            const std::uint32_t relative = readHexField(line, addressColumn, 6);
            const auto absolute = static_cast<std::int32_t>(
                static_cast<std::uint32_t>(section.loadAddress) + relative);
            const bool entered =
                k < probed ? table.appendNew(probes[k], absolute) : table.appendNew(name, absolute);
            if (!entered) {
                fail(message::duplicateSymbol + std::string(name));
            }
        }
    }
}

void addReferences(ControlSection& section, std::string_view line) {
    if (line.empty() || line[0] != 'R') {
        return;
    }
    // Each entry: a two-column reference number, then a six-column name. A last name cut short by
    // the end of the line is filled with blanks and ends the record.
    // Room for the record's entries and the section's own name at once (and, as a vector grows,
    // at least double the room before).
    const std::size_t needed = section.references.size() + (line.size() + 6) / 8 + 1;
    if (needed > section.references.capacity()) {
        section.references.reserve(std::max(needed, 2 * section.references.capacity()));
    }
    std::size_t column = 2;
    while (column <= line.size()) {
        const std::size_t nameColumn = column + 2;
        if (nameColumn > line.size()) {
            fail(message::truncatedRecord);
        }
        const auto number = static_cast<std::int32_t>(readHexField(line, column, 2));
        const std::string_view field = line.substr(nameColumn - 1, nameWidth);
        const bool complete = field.size() == nameWidth;
        if (complete) {
            section.appendReference(SymbolEntry{field, number});
        } else {
            char name[nameWidth];
            std::memset(name, ' ', nameWidth);
            std::memcpy(name, field.data(), field.size());
            section.appendReference(SymbolEntry{std::string_view(name, nameWidth), number});
        }
        column = complete ? column + 8 : line.size() + 1;
    }
    section.appendReference(SymbolEntry{section.name, 1});
}

namespace {

// The high bit of every byte of `word` whose value lies in low..high (all bytes below 0x80).
constexpr std::uint64_t bytesInRange(std::uint64_t word, std::uint8_t low, std::uint8_t high) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    const std::uint64_t atLeastLow = word + ones * (0x80U - low);
    const std::uint64_t aboveHigh = word + ones * (0x7FU - high);
    return atLeastLow & ~aboveHigh & ones * 0x80U;
}

// The four bytes that eight hex digits stand for, or false when one of the characters is no hex
// digit.
bool decodeEightDigits(const char* at, std::uint8_t* out) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    if ((word & ones * 0x80U) != 0) {
        return false;
    }
    const std::uint64_t digits = bytesInRange(word, '0', '9');
    const std::uint64_t letters = bytesInRange(word | ones * 0x20U, 'a', 'f');
    if ((digits | letters) != ones * 0x80U) {
        return false;
    }
    // A digit's value is its low four bits, a letter's its low four bits + 9.
    const std::uint64_t values = (word & ones * 0x0FU) + 9 * ((word >> 6U) & ones);
    // In each 16-bit lane the first character (the lower byte) is the high half-byte.
    constexpr std::uint64_t lowBytes = 0x00FF00FF00FF00FFULL;
    std::uint64_t pairs = ((values & lowBytes) << 4U) | ((values >> 8U) & lowBytes);
    pairs = (pairs | (pairs >> 8U)) & 0x0000FFFF0000FFFFULL;
    pairs = (pairs | (pairs >> 16U)) & 0xFFFFFFFFULL;
    const auto packed = static_cast<std::uint32_t>(pairs);
    std::memcpy(out, &packed, sizeof packed);
    return true;
}

// The bytes of `count` pairs of characters from `at` on, each by the field rule for two columns:
// digits are taken up to the first character that is none.
void decodePairsOneByOne(const char* at, std::size_t count, std::uint8_t* out) {
    for (std::size_t i = 0; i < count; ++i) {
        const int high = hexDigitValue(at[2 * i]);
        const int low = hexDigitValue(at[2 * i + 1]);
        out[i] = static_cast<std::uint8_t>(high < 0 ? 0 : low < 0 ? high : high * 16 + low);
    }
}

#if defined(__SSE2__)
// The eight bytes that sixteen hex digits stand for, or false when one of the characters is no
// hex digit.
bool decodeSixteenDigits(const char* at, std::uint8_t* out) {
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    // Digits and letters of either case, each by a signed range test moved to the bottom of the
    // signed range.
    const __m128i digits = _mm_sub_epi8(chars, _mm_set1_epi8('0'));
    const __m128i isDigit = _mm_cmplt_epi8(_mm_add_epi8(digits, _mm_set1_epi8(-128)),
                                           _mm_set1_epi8(static_cast<char>(-128 + 10)));
    const __m128i letters =
        _mm_sub_epi8(_mm_or_si128(chars, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i isLetter = _mm_cmplt_epi8(_mm_add_epi8(letters, _mm_set1_epi8(-128)),
                                            _mm_set1_epi8(static_cast<char>(-128 + 6)));
    if (_mm_movemask_epi8(_mm_or_si128(isDigit, isLetter)) != 0xFFFF) {
        return false;
    }
    const __m128i values =
        _mm_or_si128(_mm_and_si128(isDigit, digits),
                     _mm_and_si128(isLetter, _mm_add_epi8(letters, _mm_set1_epi8(10))));
    // In each 16-bit lane the first character (the lower byte) is the high half-byte.
    const __m128i pairs = _mm_or_si128(
        _mm_slli_epi16(_mm_and_si128(values, _mm_set1_epi16(0xFF)), 4), _mm_srli_epi16(values, 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(pairs, pairs));
    return true;
}
#endif

// The same, eight or four pairs at a time where all their characters are hex digits.
void decodePairs(const char* at, std::size_t count, std::uint8_t* out) {
    std::size_t i = 0;
#if defined(__SSE2__)
    while (i + 8 <= count && decodeSixteenDigits(at + 2 * i, out + i)) {
        i += 8;
    }
#endif
    for (; i + 4 <= count; i += 4) {
        if (!decodeEightDigits(at + 2 * i, out + i)) {
            decodePairsOneByOne(at + 2 * i, 4, out + i);
        }
    }
    decodePairsOneByOne(at + 2 * i, count - i, out + i);
}

} // namespace

ModificationRecord readModificationRecord(std::string_view line) {
    // Columns: 2-7 field address, 8-9 half-byte count, 10 sign, 11-12 reference number.
    ModificationRecord record;
    if (line.size() < 11) {
        record.truncated = true;
        return record;
    }
    record.address = readHexField(line, 2, 6);
    record.halfBytes = static_cast<std::uint8_t>(readHexField(line, 8, 2));
    record.add = line[9] == '+';
    record.number = static_cast<std::uint8_t>(readHexField(line, 11, 2));
    return record;
}

void storeText(ControlSection& section, std::string_view line) {
    if (line.empty() || line[0] != 'T') {
        return;
    }
    // The byte count stands in columns 8-9; the n-th byte pair begins in column 8 + 2n.
    if (line.size() < 8) {
        fail(message::truncatedRecord);
    }
    const std::uint32_t start = readHexField(line, 2, 6);
    const std::uint32_t count = readHexField(line, 8, 2);
    if (count > 0 && line.size() < 8 + 2 * static_cast<std::size_t>(count)) {
        fail(message::truncatedRecord);
    }
    section.textCursor = static_cast<std::int32_t>(start);
    // The bytes that fit in the section's buffers are stored; a byte past them fails, after those
    // before it.
    const std::size_t size = section.bufferSize();
    const std::size_t fitting = start >= size ? 0 : std::min<std::size_t>(count, size - start);
    if (fitting > 0) {
        std::uint8_t* bytes = section.image.writable(start, fitting);
        ByteState* states = section.byteState.writable(start, fitting);
        if (line.size() >= 9 + 2 * static_cast<std::size_t>(count)) {
            // Every pair has both its characters: the field rule for two columns, in place.
            decodePairs(line.data() + 9, fitting, bytes);
        } else {
            for (std::size_t i = 0; i < fitting; ++i) {
                bytes[i] = static_cast<std::uint8_t>(readHexField(line, 10 + 2 * i, 2));
            }
        }
        std::fill_n(states, fitting, ByteState::Loaded);
        section.textCursor += static_cast<std::int32_t>(fitting);
    }
    if (fitting < count) {
        fail(message::textOutsideSection);
    }
}

} // namespace zendrel
