// Small helpers the unit tests share: the message of a failure, a seeded random source, and
// record lines built from numbers.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "common/failure.hpp"
#include "common/format_hex.hpp"

namespace zendrel::testing {

// The message of the Failure that `action` raises, or "(none)". Any other exception is let
// through, to fail the test: the loader reports only its own failures.
template <typename Action> std::string failureOf(Action&& action) {
    try {
        action();
    } catch (const Failure& failure) {
        return failure.what();
    }
    return "(none)";
}

class Random {
  public:
    explicit Random(std::uint32_t seed) : engine_(seed) {}
    std::uint32_t below(std::uint32_t bound) { return engine_() % bound; }
    // A value from low to high; a range wider than 32 bits wraps around, as addresses do.
    std::int32_t between(std::int64_t low, std::int64_t high) {
        const auto span = static_cast<std::uint64_t>(high - low + 1);
        const std::uint64_t offset = span > 0xFFFFFFFFU ? engine_() : engine_() % span;
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(low + offset));
    }
    bool chance(std::uint32_t oneIn) { return below(oneIn) == 0; }

  private:
    std::mt19937 engine_;
};

// `value` in exactly `digits` upper-case hex digits (the lowest ones).
inline std::string hex(std::uint32_t value, int digits) {
    const std::string text = formatHex(value, digits);
    return text.substr(text.size() - static_cast<std::size_t>(digits));
}

// A record line: the record letter, then each field as given.
template <typename... Fields> std::string recordLine(char letter, const Fields&... fields) {
    std::string line(1, letter);
    ((line += fields), ...);
    return line;
}

// A header record for a section `name` (blank-filled to six columns) of `length` bytes.
inline std::string headerLine(const std::string& name, std::uint32_t length) {
    std::string line = "H" + name;
    line.resize(7, ' ');
    return line + "000000" + hex(length, 6);
}

} // namespace zendrel::testing
