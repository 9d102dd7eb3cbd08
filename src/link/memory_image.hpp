// The machine's memory as pass 2 lays the patched sections into it, back to back from the start
// address: a byte and a ByteState for every address of the SIC/XE address space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "common/limits.hpp"
#include "objfile/control_section.hpp"

namespace zendrel {

// A fixed array of `size` zero bytes taken from calloc. A large block comes as fresh pages that
// the system fills with zeros only when they are first touched, so the parts of memory that no
// section and no dump row reaches cost neither time nor resident memory.
template <class T> class ZeroedArray {
  public:
    ZeroedArray() = default;
    explicit ZeroedArray(std::size_t size)
        : data_(static_cast<T*>(std::calloc(size == 0 ? 1 : size, sizeof(T)))), size_(size) {
        if (!data_) {
            throw std::bad_alloc();
        }
    }
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] T* data() { return data_.get(); }
    [[nodiscard]] const T* data() const { return data_.get(); }
    T& operator[](std::size_t index) { return data_.get()[index]; }
    const T& operator[](std::size_t index) const { return data_.get()[index]; }

  private:
    struct Free {
        void operator()(T* block) const { std::free(block); }
    };
    std::unique_ptr<T[], Free> data_;
    std::size_t size_ = 0;
};

// The machine's memory as pass 2 lays the sections into it, indexed by absolute address.
struct MemoryImage {
    ZeroedArray<std::uint8_t> bytes;
    ZeroedArray<ByteState> states; // all Outside (0) until a section is copied in
    // The address just past the last section copied in.
    std::int64_t endAddress = 0;
    // Where each section's bytes begin here, in the section list's order: back to back from the
    // start address. A section's load address is elsewhere when an earlier one had no end record
    // or two (pass 1 warns of both).
    std::vector<std::int64_t> sectionStarts;

    // The byte and state of `address`; an address outside the image is Outside with byte 0.
    [[nodiscard]] ByteState stateAt(std::int64_t address) const {
        return address >= 0 && address < static_cast<std::int64_t>(states.size())
                   ? states[static_cast<std::size_t>(address)]
                   : ByteState::Outside;
    }
    [[nodiscard]] std::uint8_t byteAt(std::int64_t address) const {
        return address >= 0 && address < static_cast<std::int64_t>(bytes.size())
                   ? bytes[static_cast<std::size_t>(address)]
                   : 0;
    }
};

// Copies every section's first `length` bytes and states back to back from `startAddress` into a
// fresh image. Raises "Control Section Exceeds Memory" for a section that would not fit (pass 1
// refuses those already).
std::unique_ptr<MemoryImage>
buildMemoryImage(const std::vector<std::unique_ptr<ControlSection>>& sections,
                 std::int32_t startAddress);

} // namespace zendrel
