// Bytes written as hex digits in a test ("4B 10 10 10"): blanks between them are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zendrel {

inline std::vector<std::uint8_t> hexBytes(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    std::string digits;
    for (const char c : text) {
        if (c != ' ') {
            digits += c;
        }
    }
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

} // namespace zendrel
