// Where the text of an object-program file ends: at its first Ctrl-Z or NUL, or at its end when it
// holds neither. The one rule every reader of a file's bytes follows: both disks, pass 1 and the
// quoting of diagnostics.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace zendrel {

// Whether `c` ends a file's text.
inline bool endsText(char c) {
    return c == '\0' || c == '\x1A';
}

// The number of bytes of `bytes` before the first that ends the text (all of them when none does).
inline std::size_t textLength(std::string_view bytes) {
    std::size_t length = bytes.size();
    for (const char stop : {'\0', '\x1A'}) {
        if (const void* found = std::memchr(bytes.data(), stop, length)) {
            length = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
        }
    }
    return length;
}

} // namespace zendrel
