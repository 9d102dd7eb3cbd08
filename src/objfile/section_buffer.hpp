// The bytes or the byte states of one control section, stored compactly: a program of thousands
// of short sections would otherwise hold 1024 positions for each, most of which nothing can show.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace zendrel {

// `size()` positions, each of which starts out as `fill` (0 for bytes, Reserved for states). Only
// the positions up to the highest one ever written (and at least the first `stored` given at
// creation, the section's length) are held in memory; every position past them still reads
// `fill`. So a record that writes past the section's length behaves as it would on a full array.
template <class T> class SectionBuffer {
  public:
    SectionBuffer() = default;
    SectionBuffer(std::size_t size, std::size_t stored, T fill)
        : stored_(std::min(size, stored), fill), size_(size), fill_(fill) {}

    [[nodiscard]] std::size_t size() const { return size_; }
    T operator[](std::size_t position) const {
        return position < stored_.size() ? stored_[position] : fill_;
    }
    // The positions held in memory, from 0 on: at least the section's length.
    [[nodiscard]] const T* data() const { return stored_.data(); }
    [[nodiscard]] std::size_t storedSize() const { return stored_.size(); }

    // The positions `first` .. `first` + `count` - 1, all below size(), ready to be written.
    T* writable(std::size_t first, std::size_t count) {
        const std::size_t needed = first + count;
        if (needed > stored_.size()) {
            stored_.resize(std::min(size_, std::max(needed, 2 * stored_.size())), fill_);
        }
        return stored_.data() + first;
    }

    void release() {
        std::vector<T>().swap(stored_);
        size_ = 0;
    }

  private:
    std::vector<T> stored_;
    std::size_t size_ = 0;
    T fill_{};
};

} // namespace zendrel
