#include "common/diagnostic.hpp"

namespace zendrel {

const char* severityName(Severity severity) {
    switch (severity) {
    case Severity::Error:
        return "error";
    case Severity::Warning:
        return "warning";
    case Severity::Note:
        break;
    }
    return "note";
}

namespace {

// A byte that would upset the terminal (a control character other than a tab) shows as '?'.
char printable(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '\t' || (byte >= 0x20 && byte != 0x7F) ? c : '?';
}

void appendOne(std::string& text, const Diagnostic& diagnostic, std::string_view program) {
    if (diagnostic.file.empty()) {
        text += program;
    } else {
        text += diagnostic.file;
        if (diagnostic.line != 0) {
            text += ':';
            text += std::to_string(diagnostic.line);
            if (diagnostic.column != 0) {
                text += ':';
                text += std::to_string(diagnostic.column);
            }
        }
    }
    text += ": ";
    text += severityName(diagnostic.severity);
    text += ": ";
    text += diagnostic.message;
    text += '\n';
    if (diagnostic.line == 0) {
        return;
    }
    // The line quoted behind its number, and a caret under the column (tabs kept, so that it
    // stands under the same character on any terminal).
    std::string number = std::to_string(diagnostic.line);
    if (number.size() < 5) {
        number.insert(0, 5 - number.size(), ' ');
    }
    text += number;
    text += " | ";
    for (const char c : diagnostic.source) {
        text += printable(c);
    }
    text += '\n';
    if (diagnostic.column == 0) {
        return;
    }
    text.append(number.size(), ' ');
    text += " | ";
    for (std::size_t i = 0; i + 1 < diagnostic.column; ++i) {
        text += i < diagnostic.source.size() && diagnostic.source[i] == '\t' ? '\t' : ' ';
    }
    text += "^\n";
}

} // namespace

void placeOnLine(Diagnostic& diagnostic, std::uint32_t line, std::string_view source) {
    diagnostic.line = line;
    diagnostic.source = std::string(source);
    if (diagnostic.column == columnAtLineEnd) {
        diagnostic.column = static_cast<std::uint32_t>(source.size() + 1);
    }
}

std::string formatDiagnostic(const Diagnostic& diagnostic, std::string_view program) {
    std::string text;
    appendOne(text, diagnostic, program);
    for (const Diagnostic& note : diagnostic.notes) {
        appendOne(text, note, program);
    }
    return text;
}

} // namespace zendrel
