#include "objfile/symbol_table.hpp"

#include <chrono>
#include <random>
#include <stdexcept>

namespace zendrel {

namespace {

std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30U;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27U;
    x *= 0x94D049BB133111EBULL;
    return x ^ (x >> 31U);
}

// The key of every table of this process, drawn from the system's random source the first time
// a table is made. Should the source fail, the clock and an address (which varies from run to
// run) stand in; the key is secret either way, only harder to guess with the source.
std::uint64_t processKey() {
    static const std::uint64_t key = [] {
        std::uint64_t drawn = 0;
        try {
            std::random_device source;
            drawn = (std::uint64_t{source()} << 32U) ^ source();
        } catch (const std::exception&) {
            drawn = 0;
        }
        const int local = 0;
        const auto clock =
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        return mix(drawn ^ mix(clock ^ reinterpret_cast<std::uintptr_t>(&local)));
    }();
    return key;
}

constexpr std::uint32_t hashOf(std::uint64_t slot) {
    return static_cast<std::uint32_t>(slot >> 32U);
}
constexpr std::size_t positionOf(std::uint64_t slot) {
    return static_cast<std::size_t>((slot & 0xFFFFFFFFU) - 1);
}
constexpr std::uint64_t makeSlot(std::uint32_t hash, std::size_t position) {
    return (std::uint64_t{hash} << 32U) | (static_cast<std::uint64_t>(position) + 1);
}

} // namespace

SymbolTable::SymbolTable() : key_(processKey()) {}

std::uint32_t SymbolTable::hashName(const SymbolName& name, std::uint64_t key) {
    // The key enters twice, before each of two rounds of mixing, so that which names share the
    // low bits of their hash cannot be worked out without it.
    const std::uint64_t x = mix(mix(name.word() ^ key) + (key >> 32U | key << 32U));
    return static_cast<std::uint32_t>(x >> 32U);
}

std::size_t SymbolTable::slotOf(const SymbolName& name, std::uint32_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const std::uint64_t slot = slots_[at];
        if (slot == 0 || (hashOf(slot) == hash && entries_[positionOf(slot)].name == name)) {
            return at;
        }
    }
}

void SymbolTable::grow() {
    std::vector<std::uint64_t> old(slots_.empty() ? 16 : 2 * slots_.size(), 0);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const std::uint64_t slot : old) {
        if (slot != 0) {
            std::size_t at = hashOf(slot) & mask;
            while (slots_[at] != 0) {
                at = (at + 1) & mask;
            }
            slots_[at] = slot;
        }
    }
}

std::uint32_t SymbolTable::encode(const SymbolOrigin& origin) {
    if (!origin.fromRecord() || origin.section >= headerOrigin - 1) {
        return noOrigin;
    }
    if (origin.header) {
        return headerOrigin + origin.section;
    }
    if (defineRecords_.empty() || defineRecords_.back().section != origin.section ||
        defineRecords_.back().line != origin.line) {
        if (defineRecords_.size() >= headerOrigin) {
            throw std::length_error("symbol table full");
        }
        defineRecords_.push_back({origin.section, origin.line});
    }
    return static_cast<std::uint32_t>(defineRecords_.size() - 1);
}

SymbolOrigin SymbolTable::originOf(const SymbolEntry& entry) const {
    const std::uint32_t code = origins_[static_cast<std::size_t>(&entry - entries_.data())];
    if (code == noOrigin) {
        return {};
    }
    if (code >= headerOrigin) {
        return {code - headerOrigin, 0, true};
    }
    return {defineRecords_[code].section, defineRecords_[code].line, false};
}

void SymbolTable::appendAt(std::size_t slot, std::uint32_t hash, const SymbolEntry& entry,
                           std::uint32_t origin) {
    if (entries_.size() >= 0xFFFFFFFFU) {
        throw std::length_error("symbol table full");
    }
    // Both lists take the entry before the index names it, so that a failed allocation leaves the
    // three as they were.
    origins_.push_back(origin);
    try {
        entries_.push_back(entry);
    } catch (...) {
        origins_.pop_back();
        throw;
    }
    if (slots_[slot] == 0) {
        ++names_;
    }
    slots_[slot] = makeSlot(hash, entries_.size() - 1);
    defined_ = entries_.size();
    if (5 * names_ > 4 * slots_.size()) {
        grow();
    }
}

void SymbolTable::append(const SymbolEntry& entry, const SymbolOrigin& origin) {
    if (defined_ != entries_.size()) {
        throw std::logic_error("a defined symbol after the names left unresolved");
    }
    if (slots_.empty()) {
        grow();
    }
    const std::uint32_t hash = hashName(entry.name, key_);
    appendAt(slotOf(entry.name, hash), hash, entry, encode(origin));
}

bool SymbolTable::appendNew(const SymbolEntry& entry, const SymbolOrigin& origin) {
    if (defined_ != entries_.size()) {
        throw std::logic_error("a defined symbol after the names left unresolved");
    }
    if (slots_.empty()) {
        grow();
    }
    const std::uint32_t hash = hashName(entry.name, key_);
    const std::size_t slot = slotOf(entry.name, hash);
    if (slots_[slot] != 0) {
        return false;
    }
    appendAt(slot, hash, entry, encode(origin));
    return true;
}

bool SymbolTable::appendUnresolved(const SymbolName& name) {
    if (slots_.empty()) {
        grow();
    }
    const std::uint32_t hash = hashName(name, key_);
    const std::size_t slot = slotOf(name, hash);
    if (slots_[slot] != 0) {
        return false;
    }
    const std::size_t defined = defined_;
    appendAt(slot, hash, SymbolEntry{name, 0}, noOrigin);
    defined_ = defined;
    return true;
}

const SymbolEntry* SymbolTable::findNamed(std::string_view name) const {
    const SymbolName key(name);
    // A name longer than seven characters, or with a NUL in it, is carried by no entry.
    if (slots_.empty() || key.size() != name.size()) {
        return nullptr;
    }
    const std::uint64_t slot = slots_[slotOf(key, hashName(key, key_))];
    return slot == 0 ? nullptr : &entries_[positionOf(slot)];
}

const SymbolEntry* SymbolTable::findLast(std::string_view name) const {
    const SymbolEntry* entry = findNamed(name);
    return entry == nullptr || unresolvedAt(indexOf(*entry)) ? nullptr : entry;
}

void SymbolTable::reserve(std::size_t names) {
    entries_.reserve(names);
    origins_.reserve(names);
    while (5 * names > 4 * slots_.size()) {
        grow();
    }
}

void SymbolTable::release() {
    std::vector<SymbolEntry>().swap(entries_);
    std::vector<std::uint32_t>().swap(origins_);
    std::vector<DefineRecordPlace>().swap(defineRecords_);
    std::vector<std::uint64_t>().swap(slots_);
    names_ = 0;
    defined_ = 0;
}

} // namespace zendrel
