// Where the text of an object-program file ends: at its first Ctrl-Z or NUL, or at its end when it
// holds neither. The one rule every reader of a file's bytes follows: both disks, pass 1 and the
// quoting of diagnostics.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string_view>

namespace zendrel {

// The characters that end a file's text.
inline constexpr char textStops[] = {'\0', '\x1A'};

// Whether `c` ends a file's text.
inline bool endsText(char c) {
    return std::find(std::begin(textStops), std::end(textStops), c) != std::end(textStops);
}

// The number of bytes of `bytes` before the first that ends the text (all of them when none does).
inline std::size_t textLength(std::string_view bytes) {
    std::size_t length = bytes.size();
    for (const char stop : textStops) {
        if (const void* found = std::memchr(bytes.data(), stop, length)) {
            length = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
        }
    }
    return length;
}

// Whether `bytes`, found after the end of a file's text, hold more than further stops, blanks and
// line ends: text that is lost.
inline bool holdsText(std::string_view bytes) {
    return bytes.find_first_not_of(std::string_view("\0\x1A\r\n \t", 6)) != std::string_view::npos;
}

} // namespace zendrel
