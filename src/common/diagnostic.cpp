#include "common/diagnostic.hpp"

#include <algorithm>

#include "common/terminal_text.hpp"

namespace zendrel {

const char* severityName(Severity severity) {
    switch (severity) {
    case Severity::Error:
        return "error";
    case Severity::Warning:
        return "warning";
    // Leaves the switch for the shared return, so a value outside the enumeration also reads as
    // "note".
    case Severity::Note:
        break;
    }
    return "note";
}

namespace {

// The terminal's select-graphic-rendition sequences the colours are made of.
constexpr std::string_view boldStyle = "\x1B[1m";
constexpr std::string_view plainStyle = "\x1B[0m";
constexpr std::string_view caretStyle = "\x1B[1;32m";

std::string_view severityStyle(Severity severity) {
    switch (severity) {
    case Severity::Error:
        return "\x1B[1;31m";
    case Severity::Warning:
        return "\x1B[1;35m";
    case Severity::Note:
        break;
    }
    return "\x1B[1;36m";
}

void appendOne(std::string& text, const Diagnostic& diagnostic, std::string_view program,
               bool color) {
    if (color) {
        text += boldStyle;
    }
    if (diagnostic.file.empty()) {
        text += program;
    } else {
        appendTerminalText(text, diagnostic.file.size() > quotedWidth
                                     ? argumentWindow(diagnostic.file)
                                     : diagnostic.file);
        if (diagnostic.line != 0) {
            text += ':';
            text += std::to_string(diagnostic.line);
            if (diagnostic.column != 0) {
                text += ':';
                text += std::to_string(diagnostic.column);
            }
        }
    }
    text += ':';
    if (color) {
        text += plainStyle;
    }
    text += ' ';
    if (color) {
        text += severityStyle(diagnostic.severity);
    }
    text += severityName(diagnostic.severity);
    text += ':';
    if (color) {
        text += plainStyle;
    }
    text += ' ';
    appendTerminalText(text, diagnostic.message);
    text += '\n';
    if (diagnostic.line == 0) {
        return;
    }
    // The line quoted behind its number, and the caret under the column.
    const QuotedLine quoted = quoteLine(diagnostic);
    std::string number = std::to_string(diagnostic.line);
    if (number.size() < 5) {
        number.insert(0, 5 - number.size(), ' ');
    }
    text += number;
    text += quoted.text.empty() ? " |" : " | "; // an empty line quoted ends in no blank
    text += quoted.text;
    text += '\n';
    if (quoted.caret.empty()) {
        return;
    }
    text.append(number.size(), ' ');
    text += " | ";
    if (color && quoted.caret.back() == '^') {
        // The caret alone is coloured: the blanks and tabs before it stay as they are.
        text.append(quoted.caret, 0, quoted.caret.size() - 1);
        text += caretStyle;
        text += '^';
        text += plainStyle;
    } else {
        text += quoted.caret;
    }
    text += '\n';
}

// Not counted in quotedWidth: a line cut on both sides can take 120 + 6 columns.
constexpr std::string_view cutMark = "...";

} // namespace

void placeOnLine(Diagnostic& diagnostic, std::uint32_t line, std::string_view source) {
    diagnostic.line = line;
    // Resolved before the window is chosen, since the window is placed around this column: a line
    // of 13 bytes gives 14.
    if (diagnostic.column == columnAtLineEnd) {
        diagnostic.column = static_cast<std::uint32_t>(source.size() + 1);
    }
    diagnostic.sourceStart = 0;
    diagnostic.sourceCut = false;
    // A narrow line is kept whole; the scan stops as soon as the line is known to be wider.
    std::size_t width = 0;
    for (std::size_t at = 0; at < source.size() && width <= quotedWidth;) {
        const ShownCharacter character = shownCharacterAt(source, at, Tabs::Kept);
        width += character.columns;
        at += character.length;
    }
    if (width <= quotedWidth) {
        diagnostic.source.assign(source);
        return;
    }
    // The column's character (the line's start without a column, its end past it), and the
    // window's start at most windowBefore columns before it: a character takes at most 4
    // bytes, so it lies within 4 bytes a column back.
    const std::size_t target =
        diagnostic.column == 0
            ? 0
            : characterStart(source, std::min<std::size_t>(diagnostic.column - 1, source.size()));
    // Bounds the backward step to 160 bytes, so a column far into a huge line needs no scan from
    // the line's start.
    const std::size_t reach = 4 * windowBefore;
    std::size_t start = characterStart(source, target > reach ? target - reach : 0);
    std::size_t before = 0;
    for (std::size_t at = start; at < target;) {
        const ShownCharacter character = shownCharacterAt(source, at, Tabs::Kept);
        before += character.columns;
        at += character.length;
    }
    // Drops whole characters from the front until the rest fits. With 300 escapes of four columns
    // and column 100, target is 99 and before is 396; dropping 89 leaves 40, so the window starts
    // at byte 89.
    while (before > windowBefore) {
        const ShownCharacter character = shownCharacterAt(source, start, Tabs::Kept);
        before -= character.columns;
        start += character.length;
    }
    std::size_t end = start;
    for (width = 0; end < source.size();) {
        const ShownCharacter character = shownCharacterAt(source, end, Tabs::Kept);
        // Tested before the character is added, so one that would only partly fit is left out
        // whole.
        if (width + character.columns > quotedWidth) {
            break;
        }
        width += character.columns;
        end += character.length;
    }
    diagnostic.source.assign(source.substr(start, end - start));
    diagnostic.sourceStart = static_cast<std::uint32_t>(start);
    diagnostic.sourceCut = end < source.size();
}

std::string argumentWindow(std::string_view argument) {
    Diagnostic window;
    placeOnLine(window, 1, argument);
    if (window.sourceCut) {
        window.source += cutMark;
    }
    return window.source;
}

std::string quotedArgument(std::string_view argument) {
    std::string shown(1, '\'');
    shown.append(argumentWindow(argument)).push_back('\'');
    return shown;
}

QuotedLine quoteLine(const Diagnostic& diagnostic) {
    QuotedLine quoted;
    const std::string_view source = diagnostic.source;
    const bool cutBefore = diagnostic.sourceStart > 0;
    if (cutBefore) {
        quoted.text += cutMark;
    }
    // The column's character in the window, and the blanks from the line's end to a column
    // past it.
    std::size_t target = source.size() + 1; // none
    std::size_t pastEnd = 0;
    if (diagnostic.column != 0) {
        const std::size_t byte = diagnostic.column - 1;
        const std::size_t inWindow =
            byte > diagnostic.sourceStart ? byte - diagnostic.sourceStart : 0;
        target = characterStart(source, std::min(inWindow, source.size()));
        // For "T0" and column 6, inWindow is 5 and pastEnd 3: two blanks under the text and three
        // more put the caret in the sixth place. In a cut line the bytes behind the window do
        // exist, so no blanks are added for them.
        if (inWindow > source.size() && !diagnostic.sourceCut) {
            pastEnd = inWindow - source.size();
        }
        if (cutBefore) {
            quoted.caret.append(cutMark.size(), ' ');
        }
    }
    for (std::size_t at = 0; at < source.size();) {
        const ShownCharacter character = shownCharacterAt(source, at, Tabs::Kept);
        if (at == target) {
            quoted.markBegin = quoted.text.size();
        }
        appendTerminalText(quoted.text, source.substr(at, character.length), Tabs::Kept);
        // Without a column the second test fails for every character, which keeps the caret empty
        // and makes appendOne leave out its line.
        if (at < target && target <= source.size()) {
            if (source[at] == '\t') {
                quoted.caret += '\t';
            } else {
                quoted.caret.append(character.columns, ' ');
            }
        }
        if (at == target) {
            quoted.markEnd = quoted.text.size();
        }
        at += character.length;
    }
    // Taken before the closing cut mark is added, so the empty mark lies directly behind the
    // quoted characters.
    if (target == source.size()) {
        quoted.markBegin = quoted.markEnd = quoted.text.size();
    }
    if (diagnostic.sourceCut) {
        quoted.text += cutMark;
    }
    if (target <= source.size()) {
        quoted.caret.append(pastEnd, ' ');
        quoted.caret += '^';
    }
    return quoted;
}

std::string formatDiagnostic(const Diagnostic& diagnostic, std::string_view program, bool color) {
    std::string text;
    appendOne(text, diagnostic, program, color);
    // Goes one level deep: notes held by a note are not printed.
    for (const Diagnostic& note : diagnostic.notes) {
        appendOne(text, note, program, color);
    }
    return text;
}

} // namespace zendrel
