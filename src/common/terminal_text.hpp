// Text that came from an input file or a file name, made safe to show on a terminal. Such text
// may hold any byte: an escape sequence would clear the screen, retitle the window or write the
// clipboard, and a newline would split a `FILE:LINE:COLUMN:` line. Every byte that is a control
// character or no part of valid UTF-8 is shown as `\xHH` instead (two upper-case hex digits, one
// escape per byte); everything else, printable ASCII and valid UTF-8 of printable characters,
// is shown as it is, so an ordinary name or message reads the same as ever.
//
// Escaped: C0 (00-1F), DEL (7F), C1 both as single bytes (80-9F) and in UTF-8 (U+0080-U+009F,
// C2 80 .. C2 9F, escaped byte by byte), and bytes not part of valid UTF-8: stray continuation
// bytes, C0/C1/F5-FF, overlong forms, surrogates (ED A0-BF ..), code points past U+10FFFF and
// sequences cut short. A tab is escaped too, except where the caller keeps it (a quoted record
// line keeps its tabs, so that the caret under it lines up).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zendrel {

enum class Tabs : std::uint8_t { Escaped, Kept };

// One character of a text as shown: the bytes it stands for and the columns it takes (1, or 4
// for an escaped byte; a tab kept counts 1).
struct ShownCharacter {
    std::size_t length = 1; // 1 to 4
    std::size_t columns = 1;
    bool escaped = false;
};

// The character that begins at byte `at` of `text` (`at` < its size).
ShownCharacter shownCharacterAt(std::string_view text, std::size_t at, Tabs tabs);

// Where the character that holds byte `at` of `text` begins (`at` itself, or up to 3 bytes
// before it inside a multi-byte UTF-8 character); `at` when it is the text's size or beyond.
// Reading from there gives the characters that reading from the text's start gives.
std::size_t characterStart(std::string_view text, std::size_t at);

// Hands `text` as shown to `put`, one piece (a std::string_view) at a time, allocating nothing:
// for a line that must be written when nothing may fail any more.
template <class Put>
void putTerminalText(std::string_view text, Put put, Tabs tabs = Tabs::Escaped) {
    static constexpr char digits[] = "0123456789ABCDEF";
    // Printable ASCII, the usual name, goes as it is.
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
        put(text);
        return;
    }
    std::size_t plain = 0; // where the run of bytes shown as they are began
    for (std::size_t at = 0; at < text.size();) {
        const ShownCharacter character = shownCharacterAt(text, at, tabs);
        if (character.escaped) {
            put(text.substr(plain, at - plain));
            for (std::size_t k = 0; k < character.length; ++k) {
                const auto byte = static_cast<unsigned char>(text[at + k]);
                const char escape[4] = {'\\', 'x', digits[byte >> 4U], digits[byte & 0x0FU]};
                put(std::string_view(escape, 4));
            }
            plain = at + character.length;
        }
        at += character.length;
    }
    put(text.substr(plain));
}

// Appends `text` as shown to `out`.
void appendTerminalText(std::string& out, std::string_view text, Tabs tabs = Tabs::Escaped);

// `text` as shown.
std::string terminalText(std::string_view text, Tabs tabs = Tabs::Escaped);

// A file (the report) written to a terminal as it is shown there: its layout kept, each control
// character shown as one `?` instead, so that no byte of it can drive the terminal. A control
// character is one of C0 (00-1F) but tab, CR and LF; DEL (7F); C1 (U+0080-U+009F) in UTF-8
// (C2 80 .. C2 9F) or as a single byte (80-9F) that is no part of a valid UTF-8 character.
// Everything else goes as it is: valid UTF-8, and the bytes of no UTF-8 from A0 up (a letter in
// an 8-bit character set, where a UTF-8 terminal shows a replacement character).
//
// The file goes out in blocks, which may cut a UTF-8 character in two: the bytes that may begin
// one at a block's end are held until the next block, or until `finish`.
class TerminalControls {
  public:
    // `block`, the next bytes of the file, as shown (less what is held, plus what was).
    std::string shown(std::string_view block);
    // What is still held, as shown: the file's end.
    std::string finish();

  private:
    std::string held_; // at most 3 bytes: a UTF-8 character's beginning
};

} // namespace zendrel
