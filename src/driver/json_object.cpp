#include "driver/json_object.hpp"

#include <cstddef>

#include "common/format_hex.hpp"

namespace zendrel {

void appendJsonString(std::string& json, std::string_view text) {
    json += '"';
    // Runs of bytes that need no escape are appended whole: byte by byte, the appending took
    // half of a large run's time in WebAssembly.
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        const bool quoted = c == '"' || c == '\\';
        if (!quoted && byte >= 0x20 && byte <= 0x7E) {
            continue;
        }
        json += text.substr(plain, i - plain);
        plain = i + 1;
        if (quoted) {
            json += '\\';
            json += c;
        } else {
            json += "\\u00";
            appendHex(json, byte, 2);
        }
    }
    json += text.substr(plain);
    json += '"';
}

} // namespace zendrel
