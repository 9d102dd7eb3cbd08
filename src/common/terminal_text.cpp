#include "common/terminal_text.hpp"

namespace zendrel {

namespace {

unsigned byteAt(std::string_view text, std::size_t at) {
    return static_cast<unsigned char>(text[at]);
}

bool isContinuation(unsigned byte) {
    return (byte & 0xC0U) == 0x80U;
}

// The length of the valid UTF-8 character at `at` (1 for ASCII), or 0 when the bytes there are
// none: the well-formed sequences of the Unicode standard, so no overlong form, no surrogate and
// nothing past U+10FFFF.
std::size_t validLength(std::string_view text, std::size_t at) {
    const unsigned lead = byteAt(text, at);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned low = 0x80; // the range of the byte after the lead
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // below: overlong
        high = lead == 0xED ? 0x9F : 0xBF; // above: a surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;  // below: overlong
        high = lead == 0xF4 ? 0x8F : 0xBF; // above: past U+10FFFF
    } else {
        return 0;
    }
    if (text.size() - at < length) {
        return 0;
    }
    const unsigned second = byteAt(text, at + 1);
    if (second < low || second > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (!isContinuation(byteAt(text, at + k))) {
            return 0;
        }
    }
    return length;
}

constexpr std::size_t escapeColumns = 4; // \xHH

} // namespace

ShownCharacter shownCharacterAt(std::string_view text, std::size_t at, Tabs tabs) {
    const unsigned byte = byteAt(text, at);
    if (byte < 0x80) {
        const bool control = (byte < 0x20 && !(byte == '\t' && tabs == Tabs::Kept)) || byte == 0x7F;
        return control ? ShownCharacter{1, escapeColumns, true} : ShownCharacter{1, 1, false};
    }
    const std::size_t length = validLength(text, at);
    if (length == 0) {
        return {1, escapeColumns, true};
    }
    // U+0080-U+009F, the C1 controls in UTF-8: both bytes escaped.
    if (byte == 0xC2 && byteAt(text, at + 1) <= 0x9F) {
        return {2, 2 * escapeColumns, true};
    }
    return {length, 1, false};
}

std::size_t characterStart(std::string_view text, std::size_t at) {
    if (at >= text.size() || !isContinuation(byteAt(text, at))) {
        return at;
    }
    // A continuation byte belongs to the valid character whose lead stands within 3 bytes
    // before it and reaches it; otherwise it is a character of its own (escaped).
    for (std::size_t back = 1; back <= 3 && back <= at; ++back) {
        const std::size_t lead = at - back;
        if (!isContinuation(byteAt(text, lead))) {
            return validLength(text, lead) > back ? lead : at;
        }
    }
    return at;
}

void appendTerminalText(std::string& out, std::string_view text, Tabs tabs) {
    putTerminalText(
        text, [&](std::string_view piece) { out += piece; }, tabs);
}

std::string terminalText(std::string_view text, Tabs tabs) {
    std::string out;
    out.reserve(text.size());
    appendTerminalText(out, text, tabs);
    return out;
}

} // namespace zendrel
