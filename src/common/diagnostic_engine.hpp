// The one owner of what a run says on standard error: the warnings a stage keeps (at most
// WarningList::capacity of them, the rest only counted), whether they are shown (-w), whether
// they fail the run (--fatal-warnings), the counts, and whether the text is coloured (--color,
// the terminal, TERM and NO_COLOR).
//
// A stage raises a diagnostic where it finds the fault, with its kind (common/diagnostic.hpp)
// and its place; the engine writes it. No stage recognises a diagnostic by its text: a later
// stage that adds to one (the libraries searched for an unresolved name, the note that a file
// name looks like an option) asks its kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/diagnostic.hpp"
#include "common/limits.hpp"

namespace zendrel {

// The warnings a run keeps, in the order found: at most `capacity` of them (a program with the
// same slip in each of a million sections would otherwise hold a million); those past it are
// only counted.
class WarningList {
  public:
    static constexpr std::size_t capacity = maximumWarnings;

    // Whether the list takes one more warning; when it does not, the one is counted as left out.
    // Asked before a warning is made, so that a warning past the most costs nothing.
    bool admit() {
        if (kept_.size() < capacity) {
            return true;
        }
        ++leftOut_;
        return false;
    }
    // Keeps `warning` if the list takes it (admit).
    void push_back(Diagnostic warning) {
        if (admit()) {
            kept_.push_back(std::move(warning));
        }
    }
    // Counts `count` warnings found and left out before they were made.
    void leaveOut(std::uint64_t count) { leftOut_ += count; }

    [[nodiscard]] std::size_t size() const { return kept_.size(); }
    [[nodiscard]] bool empty() const { return kept_.empty(); }
    [[nodiscard]] std::uint64_t leftOut() const { return leftOut_; }
    // Every warning found: those kept and those left out.
    [[nodiscard]] std::uint64_t found() const { return kept_.size() + leftOut_; }
    Diagnostic& operator[](std::size_t i) { return kept_[i]; }
    const Diagnostic& operator[](std::size_t i) const { return kept_[i]; }
    Diagnostic& back() { return kept_.back(); }
    [[nodiscard]] std::vector<Diagnostic>::const_iterator begin() const { return kept_.begin(); }
    [[nodiscard]] std::vector<Diagnostic>::const_iterator end() const { return kept_.end(); }
    // Forgets every warning, the memory they held too.
    void clear() {
        std::vector<Diagnostic>().swap(kept_);
        leftOut_ = 0;
    }

  private:
    std::vector<Diagnostic> kept_;
    std::uint64_t leftOut_ = 0;
};

// When diagnostics are coloured, as --color=WHEN says.
enum class ColorWhen : std::uint8_t { Auto, Always, Never };

// The WHEN of --color=WHEN ("auto", "always", "never"); nothing for any other text.
std::optional<ColorWhen> colorWhenNamed(std::string_view when);

// What decides the colour when --color does not: whether standard error (where the diagnostics
// go, whatever standard output is) is a terminal, and the values of NO_COLOR and TERM (nothing
// when unset).
struct TerminalEnvironment {
    bool errorIsTerminal = false;
    std::optional<std::string> noColor;
    std::optional<std::string> term;
    // Whether standard output is a terminal: what a run's program writes there is shown no
    // control byte.
    bool outputIsTerminal = false;
};

// Whether the diagnostics are coloured: never with "never", always with "always"; with "auto"
// only when standard error is a terminal whose TERM is set and not "dumb" (with TERM unset, as
// under cron or a service, there is no telling what the terminal takes), and NO_COLOR is unset
// or empty.
bool diagnosticsInColor(ColorWhen when, const TerminalEnvironment& environment);

struct DiagnosticSettings {
    bool showWarnings = true;   // -w clears it
    bool fatalWarnings = false; // --fatal-warnings
    bool color = false;         // diagnosticsInColor
};

// Writes each diagnostic it is given to `errors` as it comes (formatDiagnostic), and keeps it in
// `written`, where a run returns them.
class DiagnosticEngine {
  public:
    DiagnosticEngine(std::ostream& errors, std::vector<Diagnostic>& written,
                     DiagnosticSettings settings)
        : errors_(errors), written_(written), settings_(settings) {}

    // An error, or a warning the driver raises itself (counted as any warning), with its notes.
    void report(Diagnostic diagnostic);

    // The warnings a stage kept, in order, and the line that tells how many more were found,
    // unless -w silences them; counted either way only when shown. The list is emptied, so that
    // a failure after this reports none of them again.
    void reportWarnings(WarningList& warnings);

    // For a failure that could not be formatted for lack of memory: a line that needs none.
    void reportOutOfMemory();

    // Whether --fatal-warnings turns the warnings shown so far into a failure.
    [[nodiscard]] bool warningsFail() const { return settings_.fatalWarnings && warningCount_ > 0; }
    // The warnings shown (those left out past the most counted too); 0 with -w.
    [[nodiscard]] std::uint64_t warningCount() const { return warningCount_; }
    [[nodiscard]] std::uint64_t errorCount() const { return errorCount_; }
    [[nodiscard]] bool color() const { return settings_.color; }

    // The closing count of warnings, as compilers give it ("3 warnings"); nothing without one.
    void writeSummary();

  private:
    std::ostream& errors_;
    std::vector<Diagnostic>& written_;
    DiagnosticSettings settings_;
    std::uint64_t warningCount_ = 0;
    std::uint64_t errorCount_ = 0;
};

} // namespace zendrel
