#include "common/diagnostic_engine.hpp"

#include <string>
#include <utility>

#include "common/messages.hpp"

namespace zendrel {

std::optional<ColorWhen> colorWhenNamed(std::string_view when) {
    if (when == "auto") {
        return ColorWhen::Auto;
    }
    if (when == "always") {
        return ColorWhen::Always;
    }
    if (when == "never") {
        return ColorWhen::Never;
    }
    return std::nullopt;
}

bool diagnosticsInColor(ColorWhen when, const TerminalEnvironment& environment) {
    switch (when) {
    case ColorWhen::Never:
        return false;
    case ColorWhen::Always:
        return true;
    case ColorWhen::Auto:
        break;
    }
    const bool noColorSet = environment.noColor.has_value() && !environment.noColor->empty();
    const bool termKnown =
        environment.term.has_value() && !environment.term->empty() && *environment.term != "dumb";
    return environment.errorIsTerminal && termKnown && !noColorSet;
}

void DiagnosticEngine::report(Diagnostic diagnostic) {
    errors_ << formatDiagnostic(diagnostic, "zendrel", settings_.color);
    if (diagnostic.severity == Severity::Error) {
        ++errorCount_;
    } else if (diagnostic.severity == Severity::Warning) {
        ++warningCount_;
    }
    written_.push_back(std::move(diagnostic));
}

void DiagnosticEngine::reportWarnings(WarningList& warnings) {
    if (settings_.showWarnings) {
        for (const Diagnostic& warning : warnings) {
            errors_ << formatDiagnostic(warning, "zendrel", settings_.color);
            written_.push_back(warning);
        }
        if (warnings.leftOut() > 0) {
            Diagnostic leftOut;
            leftOut.severity = Severity::Warning;
            leftOut.kind = DiagnosticKind::WarningsLeftOut;
            leftOut.message = std::to_string(warnings.leftOut()) + " " + message::warningsLeftOut;
            errors_ << formatDiagnostic(leftOut, "zendrel", settings_.color);
            written_.push_back(std::move(leftOut));
        }
        warningCount_ += warnings.found();
    }
    warnings.clear();
}

void DiagnosticEngine::reportOutOfMemory() {
    errors_ << "zendrel: error: " << message::outOfMemory << '\n';
    ++errorCount_;
}

void DiagnosticEngine::writeSummary() {
    if (warningCount_ > 0) {
        errors_ << warningCount_ << (warningCount_ == 1 ? " warning\n" : " warnings\n");
    }
}

} // namespace zendrel
