// The bytes and the byte states of one control section, stored compactly: a program of a million
// sections would otherwise hold 1024 positions for each, most of which nothing can show.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zendrel {

// `size()` positions, each of which starts out as `fill` (0 for bytes, Reserved for states). The
// first `storedSize()` of them, the section's length, are held in one array made at creation
// (none for a length of 0); every position past them reads `fill`. Only these are ever copied
// into the memory image.
template <class T, T fill> class SectionBuffer {
  public:
    SectionBuffer() = default;
    SectionBuffer(std::size_t size, std::size_t stored)
        : stored_(stored == 0 ? nullptr : std::make_unique<T[]>(std::min(size, stored))),
          storedSize_(static_cast<std::uint32_t>(std::min(size, stored))),
          size_(static_cast<std::uint32_t>(size)) {
        std::fill_n(stored_.get(), storedSize_, fill);
    }

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] std::size_t storedSize() const { return storedSize_; }
    T operator[](std::size_t position) const {
        return position < storedSize_ ? stored_[position] : fill;
    }
    // The stored positions, from 0 on.
    [[nodiscard]] const T* data() const { return stored_.get(); }
    [[nodiscard]] T* data() { return stored_.get(); }

    void release() {
        stored_.reset();
        storedSize_ = size_ = 0;
    }

  private:
    std::unique_ptr<T[]> stored_;
    std::uint32_t storedSize_ = 0;
    std::uint32_t size_ = 0;
};

// A section's bytes: the positions below its length in a SectionBuffer, and the bytes that text
// and modification records write past the length (a section shorter than 1024 bytes takes them up
// to position 1023) in a sorted list of position and byte, made when the first one is written.
// Those never reach the memory image, but a field that begins inside the section and runs past
// its length takes a carry or a borrow from them; so every position reads as it would in a full
// array, at a few bytes for each one written.
class SectionBytes {
  public:
    SectionBytes() = default;
    SectionBytes(std::size_t size, std::size_t stored) : stored_(size, stored) {}

    [[nodiscard]] std::size_t size() const { return stored_.size(); }
    [[nodiscard]] std::size_t storedSize() const { return stored_.storedSize(); }
    [[nodiscard]] const std::uint8_t* data() const { return stored_.data(); }
    std::uint8_t operator[](std::size_t position) const {
        if (position < stored_.storedSize() || !past_) {
            return stored_[position];
        }
        const auto at = std::lower_bound(past_->begin(), past_->end(), entry(position, 0));
        return at != past_->end() && positionOf(*at) == position ? byteOf(*at) : 0;
    }
    // The number of positions past the length that hold a written byte.
    [[nodiscard]] std::size_t writtenPastLength() const { return past_ ? past_->size() : 0; }

    // Writes the `count` bytes at `bytes` to the positions from `first` on, all below size().
    void store(std::size_t first, const std::uint8_t* bytes, std::size_t count);

    // Calls `change` with the `count` positions from `first` on (all below size()) as one array
    // to read and write: the stored bytes themselves when the range lies below the length, else a
    // copy that is stored back afterwards.
    template <class Change> void update(std::size_t first, std::size_t count, Change change) {
        if (first + count <= stored_.storedSize()) {
            change(stored_.data() + first);
            return;
        }
        std::vector<std::uint8_t> window(count);
        for (std::size_t i = 0; i < count; ++i) {
            window[i] = (*this)[first + i];
        }
        change(window.data());
        store(first, window.data(), count);
    }

    // Forgets the bytes past the length: nothing reads them once the section's modification
    // records have been applied.
    void releasePastLength() { past_.reset(); }
    void release() {
        stored_.release();
        past_.reset();
    }

  private:
    using Entry = std::uint32_t; // the position above the byte
    static constexpr Entry entry(std::size_t position, std::uint8_t byte) {
        return static_cast<Entry>(position << 8U) | byte;
    }
    static constexpr std::size_t positionOf(Entry e) { return e >> 8U; }
    static constexpr std::uint8_t byteOf(Entry e) { return static_cast<std::uint8_t>(e & 0xFFU); }

    SectionBuffer<std::uint8_t, 0> stored_;
    std::unique_ptr<std::vector<Entry>> past_;
};

inline void SectionBytes::store(std::size_t first, const std::uint8_t* bytes, std::size_t count) {
    const std::size_t stored = stored_.storedSize();
    const std::size_t end = first + count;
    if (first < stored) {
        std::copy(bytes, bytes + (std::min(end, stored) - first), stored_.data() + first);
    }
    if (end <= stored) {
        return;
    }
    // The entries of the positions written past the length replace those there were.
    const std::size_t from = std::max(first, stored);
    if (!past_) {
        past_ = std::make_unique<std::vector<Entry>>();
    }
    std::vector<Entry>& past = *past_;
    const auto low = std::lower_bound(past.begin(), past.end(), entry(from, 0));
    const auto high = std::lower_bound(low, past.end(), entry(end, 0));
    const auto kept = static_cast<std::size_t>(high - low);
    const auto at = static_cast<std::size_t>(low - past.begin());
    if (kept < end - from) {
        past.insert(high, end - from - kept, Entry{0});
    } else {
        past.erase(low + static_cast<std::ptrdiff_t>(end - from), high);
    }
    for (std::size_t p = from; p < end; ++p) {
        past[at + (p - from)] = entry(p, bytes[p - first]);
    }
}

} // namespace zendrel
