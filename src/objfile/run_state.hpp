#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "objfile/control_section.hpp"

namespace zendrel {

// Bytes read from a file: room that is only ever written by the reading itself (never filled in
// beforehand), and kept from one file to the next.
class ByteBuffer {
  public:
    [[nodiscard]] char* data() { return bytes_.get(); }
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] std::size_t capacity() const { return capacity_; }
    // Drops the content and makes room for at least `count` bytes.
    void discardAndReserve(std::size_t count) {
        size_ = 0;
        if (count > capacity_) {
            bytes_.reset();
            bytes_ = std::make_unique_for_overwrite<char[]>(count);
            capacity_ = count;
        }
    }
    // Makes room for at least `count` bytes, keeping the first `kept`.
    void grow(std::size_t count, std::size_t kept) {
        if (count > capacity_) {
            auto larger = std::make_unique_for_overwrite<char[]>(count);
            std::copy_n(bytes_.get(), kept, larger.get());
            bytes_ = std::move(larger);
            capacity_ = count;
        }
    }
    // The first `size` bytes (at most capacity()) are the content.
    void setSize(std::size_t size) { size_ = size; }
    void release() {
        bytes_.reset();
        size_ = capacity_ = 0;
    }

  private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Everything one run of the loader shares between its passes. The driver owns one; every test and
// fuzz input starts from a fresh one.
struct RunState {
    RunState() = default;
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;
    RunState(RunState&&) = delete;
    RunState& operator=(RunState&&) = delete;
    ~RunState() { release(); }

    // Destroys every section in list order, then the list; then every table entry in list order,
    // then the table.
    void release();

    std::int32_t startAddress = 0;
    std::int32_t nextSectionAddress = 0;
    std::int32_t executionAddress = 0;
    std::int32_t currentPass = 0;
    SymbolTable ExternalSymbolTable;
    std::vector<std::unique_ptr<ControlSection>> SectionList;
    // Sum of the lengths of every section in SectionList: where the next section lands in the
    // memory image, counted from startAddress.
    std::int64_t packedLength = 0;
    // The bytes of the file being read. Kept from one file to the next, so that each file is read
    // into the memory of the one before instead of into memory fresh from the system.
    ByteBuffer fileBuffer;
};

} // namespace zendrel
