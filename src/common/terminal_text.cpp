#include "common/terminal_text.hpp"

namespace zendrel {

namespace {

unsigned byteAt(std::string_view text, std::size_t at) {
    return static_cast<unsigned char>(text[at]);
}

bool isContinuation(unsigned byte) {
    return (byte & 0xC0U) == 0x80U;
}

// How the bytes at `at` begin a UTF-8 character: the length its lead byte calls for (0 for a
// byte that leads none), and how many of the bytes there, up to that length, fit it (the lead
// included). The well-formed sequences of the Unicode standard: no overlong form, no surrogate
// and nothing past U+10FFFF.
struct Utf8Start {
    std::size_t length = 0;
    std::size_t fitting = 0;
};

Utf8Start utf8StartAt(std::string_view text, std::size_t at) {
    const unsigned lead = byteAt(text, at);
    if (lead < 0x80) {
        return {1, 1};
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
        return {};
    }
    std::size_t fitting = 1;
    if (at + 1 < text.size()) {
        const unsigned second = byteAt(text, at + 1);
        if (second < low || second > high) {
            return {length, fitting};
        }
        ++fitting;
    }
    while (fitting < length && at + fitting < text.size() &&
           isContinuation(byteAt(text, at + fitting))) {
        ++fitting;
    }
    return {length, fitting};
}

// The length of the valid UTF-8 character at `at` (1 for ASCII), or 0 when the bytes there are
// none.
std::size_t validLength(std::string_view text, std::size_t at) {
    const Utf8Start start = utf8StartAt(text, at);
    return start.length != 0 && start.fitting == start.length ? start.length : 0;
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

std::string TerminalControls::shown(std::string_view block) {
    std::string text = held_;
    text += block;
    held_.clear();
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const unsigned byte = byteAt(text, at);
        if (byte < 0x80) {
            const bool control =
                (byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') || byte == 0x7F;
            out += control ? '?' : text[at];
            ++at;
            continue;
        }
        const Utf8Start start = utf8StartAt(text, at);
        if (start.length != 0 && start.fitting == start.length) {
            if (byte == 0xC2 && byteAt(text, at + 1) <= 0x9F) {
                out += '?'; // U+0080-U+009F
            } else {
                out.append(text, at, start.length);
            }
            at += start.length;
            continue;
        }
        if (start.length != 0 && at + start.fitting == text.size()) {
            held_.assign(text, at); // the rest may be the next block's character
            break;
        }
        out += byte <= 0x9F ? '?' : text[at];
        ++at;
    }
    return out;
}

std::string TerminalControls::finish() {
    std::string out;
    for (const char c : held_) {
        // A character cut short: its lead goes as it is, each byte after it is a single byte.
        out += static_cast<unsigned char>(c) <= 0x9F ? '?' : c;
    }
    held_.clear();
    return out;
}

} // namespace zendrel
