#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace zendrel {

// Size of the SIC/XE address space, which the memory image covers whole.
inline constexpr std::int64_t memorySize = 0x100000;
// Every section's buffers hold at least this many positions.
inline constexpr std::size_t minimumSectionBuffer = 1024;

enum class ByteState : std::uint8_t {
    Outside = 0,  // belongs to no section (memory image only)
    Reserved = 1, // inside a section, stored by no text record
    Loaded = 2,   // stored by a text record
};

// A name of at most seven characters, held in place in eight bytes: the characters, then NULs up
// to the end. Every byte after the name is NUL, so two names are equal exactly when their eight
// bytes are, and the name costs no memory beyond the entry that holds it.
class SymbolName {
    static_assert(std::endian::native == std::endian::little,
                  "names are gathered into words in little-endian byte order");

  public:
    static constexpr std::size_t capacity = 7;

    SymbolName() = default;
    // The characters of `text` up to the first NUL, at most seven of them.
    SymbolName(std::string_view text) { // NOLINT(google-explicit-constructor): names are text
        // The characters are gathered into one word and stored at once: names are made for
        // every lookup, and a word read back right after byte-wise stores would stall.
        const std::size_t size = std::min(text.size(), capacity);
        const char* const at = text.data();
        std::uint64_t word = 0;
        if (size >= 4) {
            std::uint32_t low = 0;
            std::uint32_t high = 0;
            std::memcpy(&low, at, 4);
            std::memcpy(&high, at + size - 4, 4); // overlaps `low` by 8 - size characters
            word = low | (static_cast<std::uint64_t>(high) << (8 * (size - 4)));
        } else {
            for (std::size_t i = 0; i < size; ++i) {
                word |= static_cast<std::uint64_t>(static_cast<unsigned char>(at[i])) << (8 * i);
            }
        }
        // Everything from the first NUL on is dropped.
        const std::uint64_t zeros = zeroBytes(word) & ((std::uint64_t{1} << (8 * size)) - 1);
        if (zeros != 0) {
            word &= (std::uint64_t{1} << (std::countr_zero(zeros) & ~7)) - 1;
        }
        std::memcpy(bytes_.data(), &word, sizeof word);
    }
    SymbolName(const char* text) // NOLINT(google-explicit-constructor)
        : SymbolName(std::string_view(text)) {}
    SymbolName(const std::string& text) // NOLINT(google-explicit-constructor)
        : SymbolName(std::string_view(text)) {}

    [[nodiscard]] std::size_t size() const {
        // The eighth byte is always NUL, so there is a first NUL.
        return static_cast<std::size_t>(std::countr_zero(zeroBytes(word())) / 8);
    }
    [[nodiscard]] std::string_view view() const { return {bytes_.data(), size()}; }
    operator std::string_view() const { return view(); } // NOLINT(google-explicit-constructor)
    // The eight bytes as one number: equal names, equal words.
    [[nodiscard]] std::uint64_t word() const {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes_.data(), sizeof word);
        return word;
    }

    friend bool operator==(const SymbolName& a, const SymbolName& b) {
        return a.word() == b.word();
    }
    friend bool operator==(const SymbolName& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const SymbolName& a, const char* b) { return a.view() == b; }
    friend bool operator==(const SymbolName& a, const std::string& b) { return a.view() == b; }
    friend std::string operator+(const std::string& a, const SymbolName& b) {
        return a + std::string(b.view());
    }
    friend std::ostream& operator<<(std::ostream& out, const SymbolName& name) {
        return out << name.view();
    }

  private:
    // The high bit of each byte of `word` that is 0, and maybe of some bytes above the first such
    // byte; the lowest bit set always marks the first 0 byte.
    static constexpr std::uint64_t zeroBytes(std::uint64_t word) {
        return (word - 0x0101010101010101ULL) & ~word & 0x8080808080808080ULL;
    }

    std::array<char, capacity + 1> bytes_{};
};

// A name with a value: an absolute address in the external symbol table, a reference number in a
// section's reference list. Names taken from records are the six characters of their field.
struct SymbolEntry {
    SymbolName name;
    std::int32_t value = 0;
};

// An ordered list that grows by blocks of 1024 entries: appending never moves an entry (nor copies
// the list, nor touches its memory twice), and position i is found with a shift and a mask.
template <class T> class BlockList {
  public:
    static constexpr std::size_t blockBits = 10;
    static constexpr std::size_t blockSize = std::size_t{1} << blockBits;

    class const_iterator {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        const_iterator(const BlockList* list, std::size_t index) : list_(list), index_(index) {}
        const T& operator*() const { return (*list_)[index_]; }
        const T* operator->() const { return &(*list_)[index_]; }
        const T& operator[](difference_type n) const { return *(*this + n); }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++index_;
            return before;
        }
        const_iterator& operator--() {
            --index_;
            return *this;
        }
        const_iterator operator--(int) {
            const_iterator before = *this;
            --index_;
            return before;
        }
        const_iterator& operator+=(difference_type n) {
            index_ = static_cast<std::size_t>(static_cast<difference_type>(index_) + n);
            return *this;
        }
        const_iterator& operator-=(difference_type n) { return *this += -n; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
        }
        bool operator==(const const_iterator& other) const { return index_ == other.index_; }
        auto operator<=>(const const_iterator& other) const { return index_ <=> other.index_; }

      private:
        const BlockList* list_ = nullptr;
        std::size_t index_ = 0;
    };
    using iterator = const_iterator;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;
    using value_type = T;
    using size_type = std::size_t;

    BlockList() = default;
    BlockList(const BlockList&) = delete;
    BlockList& operator=(const BlockList&) = delete;
    ~BlockList() { clear(); }

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    const T& operator[](std::size_t index) const {
        return blocks_[index >> blockBits][index & (blockSize - 1)];
    }
    [[nodiscard]] const T& front() const { return (*this)[0]; }
    [[nodiscard]] const T& back() const { return (*this)[size_ - 1]; }
    [[nodiscard]] const_iterator begin() const { return {this, 0}; }
    [[nodiscard]] const_iterator end() const { return {this, size_}; }
    [[nodiscard]] const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    [[nodiscard]] const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    void push_back(T&& value) {
        if ((size_ & (blockSize - 1)) == 0 && (size_ >> blockBits) == blocks_.size()) {
            blocks_.push_back(std::allocator<T>().allocate(blockSize));
        }
        std::construct_at(&blocks_[size_ >> blockBits][size_ & (blockSize - 1)], std::move(value));
        ++size_;
    }

    // Destroys the entries first to last, then gives back the blocks.
    void clear() {
        for (std::size_t i = 0; i < size_; ++i) {
            std::destroy_at(&blocks_[i >> blockBits][i & (blockSize - 1)]);
        }
        for (T* block : blocks_) {
            std::allocator<T>().deallocate(block, blockSize);
        }
        blocks_.clear();
        blocks_.shrink_to_fit();
        size_ = 0;
    }

  private:
    std::vector<T*> blocks_;
    std::size_t size_ = 0;
};

// The external symbol table: every section name and defined symbol in the order read, plus an
// index by name. The index gives exactly what a scan of the list from first to last would: whether
// a name is present, and the last entry that carries it.
class SymbolTable {
  public:
    void append(const SymbolEntry& entry);
    // Appends an entry of `name` and `value` unless an entry of that name is already there (one
    // lookup for the duplicate test and the insertion); returns whether it appended.
    bool appendNew(std::string_view name, std::int32_t value);

    // What a lookup of a name needs first: the name as the table holds it, its hash, and the slot
    // where the search begins, read ahead of time so that the reads for several names wait for
    // memory together.
    struct Probe {
        SymbolName key;
        bool fits = false; // whether the name is all in `key` (at most seven characters, no NUL)
        std::uint32_t hash = 0;
        std::uint64_t firstSlot = 0;
        std::size_t slotCount = 0;
    };
    [[nodiscard]] Probe probe(std::string_view name) const;
    // appendNew for the name of `probe`, with `value` (the table may have changed since the probe).
    bool appendNew(const Probe& probe, std::int32_t value);
    [[nodiscard]] bool contains(std::string_view name) const;
    // The last entry whose name equals `name`, or nullptr.
    [[nodiscard]] const SymbolEntry* findLast(std::string_view name) const;
    // findLast for the name of each entry of `names`, into `found` (resized to match). The
    // lookups go in two rounds over up to 64 names at a time (first every hash and first slot,
    // then the rest), so that their waits for memory overlap instead of following one another.
    void findLastOfEach(const std::vector<SymbolEntry>& names,
                        std::vector<const SymbolEntry*>& found) const;
    // The entries in table order.
    [[nodiscard]] const BlockList<SymbolEntry>& entries() const { return entries_; }
    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    // Releases every entry in list order, then the index.
    void release();

  private:
    // The slot that holds `name`, or the empty slot where it would go.
    [[nodiscard]] std::size_t slotOf(const SymbolName& name, std::uint32_t hash) const;
    void grow();
    // Checks that one more entry fits, and makes the index if there is none yet.
    void reserveEntry();
    // Appends with the slot that slotOf found for the entry's name and hash.
    void appendAt(std::size_t slot, std::uint32_t hash, const SymbolEntry& entry);

    // Entries are never moved once appended: a table of 100,000 entries is not copied over and
    // over as it grows, and its memory is touched once.
    BlockList<SymbolEntry> entries_;
    // Open addressing by name, linear probing, at most 4/5 full. A slot holds the name's 32-bit
    // hash in its upper half and 1 + the index of the name's last entry in its lower half; 0 is
    // an empty slot. Names compare as their eight bytes.
    std::vector<std::uint64_t> slots_;
    std::size_t names_ = 0;
};

// The bytes or the byte states of one section: `size()` positions, max(1024, length), each of
// which starts out as `fill` (0 for bytes, Reserved for states). Only the positions up to the
// highest one ever written (and at least the section's length) are stored; every position past
// them still reads `fill`. So thousands of short sections do not each hold 1024 positions that
// nothing can show, and a record that writes past the section's length behaves as before.
template <class T> class SectionBuffer {
  public:
    SectionBuffer() = default;
    SectionBuffer(std::size_t size, std::size_t stored, T fill)
        : stored_(std::min(size, stored), fill), size_(size), fill_(fill) {}

    [[nodiscard]] std::size_t size() const { return size_; }
    T operator[](std::size_t position) const {
        return position < stored_.size() ? stored_[position] : fill_;
    }
    // The stored positions from 0 on: at least the section's length.
    [[nodiscard]] const T* begin() const { return stored_.data(); }
    [[nodiscard]] std::size_t storedSize() const { return stored_.size(); }

    // The positions `first` .. `first` + `count` - 1 (all below size()), ready to be written.
    T* writable(std::size_t first, std::size_t count) {
        const std::size_t needed = first + count;
        if (needed > stored_.size()) {
            stored_.resize(std::min(size_, std::max(needed, 2 * stored_.size())), fill_);
        }
        return stored_.data() + first;
    }
    void set(std::size_t position, T value) { *writable(position, 1) = value; }

    void release() {
        std::vector<T>().swap(stored_);
        size_ = 0;
    }

  private:
    std::vector<T> stored_;
    std::size_t size_ = 0;
    T fill_{};
};

// One modification record as pass 2 applies it, read from its line when pass 1 meets it. Each
// field is read by the hex field rule, so nothing that pass 2 could take from the line is lost;
// a line too short to hold its sign and reference number is kept as `truncated` (its other
// fields 0), to fail when pass 2 reaches it.
struct ModificationRecord {
    std::uint32_t address = 0;  // columns 2-7
    std::uint8_t halfBytes = 0; // columns 8-9
    std::uint8_t number = 0;    // columns 11-12
    bool add = false;           // column 10 holds "+"
    bool truncated = false;     // the line has fewer than 11 characters
    friend bool operator==(const ModificationRecord&, const ModificationRecord&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ModificationRecord& record) {
        return out << "{address " << record.address << ", half-bytes " << +record.halfBytes
                   << ", number " << +record.number << (record.add ? ", +" : ", -")
                   << (record.truncated ? ", truncated}" : "}");
    }
};

// The record that the M record `line` stands for.
ModificationRecord readModificationRecord(std::string_view line);

// One control section as pass 1 reads it: its bytes and their states, its reference list and its
// modification records (kept for pass 2).
class ControlSection {
  public:
    // Builds the section from its header record and enters its name, with `loadAddress`, in
    // `table`. The record must have been checked by `checkHeaderRecord`.
    ControlSection(SymbolTable& table, std::int32_t loadAddress, std::string_view headerLine);
    ~ControlSection();
    ControlSection(const ControlSection&) = delete;
    ControlSection& operator=(const ControlSection&) = delete;
    ControlSection(ControlSection&&) = delete;
    ControlSection& operator=(ControlSection&&) = delete;

    // Positions the buffers hold: max(1024, length).
    [[nodiscard]] std::size_t bufferSize() const { return image.size(); }
    // The reference entry that a scan of `references` would end on for `number`, or nullptr.
    [[nodiscard]] const SymbolEntry* findReference(std::uint32_t number) const;
    void appendReference(SymbolEntry entry);

    SectionBuffer<std::uint8_t> image;
    SectionBuffer<ByteState> byteState;
    std::int32_t textCursor = 0;
    std::int32_t loadAddress = 0;
    std::int32_t length = 0;
    std::vector<SymbolEntry> references;
    std::vector<ModificationRecord> modifications;
    std::string name;

  private:
    // Index into `references` of the last entry for each reference number (two hex digits), or
    // -1; as long as the highest number entered so far.
    std::vector<std::int32_t> lastReference_;
};

// The two fields of a header record that pass 1 needs before it creates the section.
struct HeaderFields {
    std::string_view name;
    std::int32_t length = 0;
};

// Reads a header record's name and length; raises "Truncated Record" for a line too short to hold
// the length field.
HeaderFields checkHeaderRecord(std::string_view line);

// Define record: enters each symbol, with its absolute address, in `table`.
void defineSymbols(ControlSection& section, SymbolTable& table, std::string_view line);
// Refer record: appends each entry, then the section's own name with number 1, to `references`.
void addReferences(ControlSection& section, std::string_view line);
// Text record: stores the record's bytes in `image` and marks them loaded.
void storeText(ControlSection& section, std::string_view line);

} // namespace zendrel
