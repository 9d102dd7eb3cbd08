#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "objfile/control_section.hpp"

namespace zendrel {

// The machine's memory as pass 2 lays the sections into it, indexed by absolute address.
struct MemoryImage {
    std::vector<std::uint8_t> bytes;
    std::vector<ByteState> states;
    // The address just past the last section copied in.
    std::int64_t endAddress = 0;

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
// fresh image. Raises "Control Section Exceeds Memory" for a section that would not fit.
std::unique_ptr<MemoryImage>
buildMemoryImage(const std::vector<std::unique_ptr<ControlSection>>& sections,
                 std::int32_t startAddress);

} // namespace zendrel
