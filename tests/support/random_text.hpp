// Random text records stored both in a real section and in plain arrays of the section's full
// size: what the compact section buffers must read as, before and after patching.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "objfile/control_section.hpp"
#include "test_helpers.hpp"

namespace zendrel::testing {

// A section's bytes and states as plain arrays of max(1024, length) positions.
struct PlainSection {
    std::vector<std::uint8_t> image;
    std::vector<ByteState> state;
};

// Stores 0 to 20 text records of up to 30 bytes in `section`, anywhere in its buffers (a quarter
// of them near the end, so past the length too), overlapping, and the same bytes in the plain
// arrays it returns.
inline PlainSection storeRandomText(Random& random, ControlSection& section) {
    const std::size_t positions = section.bufferSize();
    const auto size = static_cast<std::uint32_t>(positions);
    PlainSection plain{std::vector<std::uint8_t>(positions, 0),
                       std::vector<ByteState>(positions, ByteState::Reserved)};
    const int records = random.between(0, 20);
    for (int r = 0; r < records; ++r) {
        const std::uint32_t count = random.below(31);
        const std::uint32_t start = random.chance(4) ? size - random.below(40) : random.below(size);
        if (start + count > positions) {
            continue;
        }
        std::string line = recordLine('T', hex(start, 6), hex(count, 2));
        for (std::uint32_t b = 0; b < count; ++b) {
            const std::uint32_t byte = random.below(256);
            line += hex(byte, 2);
            plain.image[start + b] = static_cast<std::uint8_t>(byte);
            plain.state[start + b] = ByteState::Loaded;
        }
        storeText(section, line);
    }
    return plain;
}

} // namespace zendrel::testing
