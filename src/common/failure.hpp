// The failure that ends a run. Every stage raises it where it finds the fault; the driver catches
// it and prints its message after "Error: " with the pass it happened in, and its diagnostic on
// standard error.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/diagnostic.hpp"

namespace zendrel {

// What a failure raised by a stage that knows no files needs completed by the stage that called
// it, from the places pass 1 kept: where a duplicate name was first entered, which modification
// record of its section was refused.
struct PendingLocation {
    enum class Kind : std::uint8_t {
        None,
        Modification, // record `record` (from 0) of the section being linked
        FirstEntry,   // the first entry of `name` in the symbol table
    };
    Kind kind = Kind::None;
    std::uint32_t record = 0;
    std::string name;
    // A name that did not resolve: where the reference number `referenceNumber` of the failing
    // section names it (-1: the record names it itself), and the defined name it most likely
    // meant (empty: none is close).
    std::string unresolved;
    std::int32_t referenceNumber = -1;
    std::string suggestion;
};

class Failure : public std::runtime_error {
  public:
    // `message` is the console's text; the diagnostic says the same, followed by `detail` when
    // there is one, at `column` of the record being read (0: none).
    explicit Failure(const std::string& message, std::uint32_t column = 0,
                     const std::string& detail = {})
        : std::runtime_error(message) {
        // "Could not read from specified file." reads "... file: reason" with a detail.
        const bool stop = !detail.empty() && !message.empty() && message.back() == '.';
        diagnostic.message =
            detail.empty() ? message
                           : message.substr(0, message.size() - (stop ? 1 : 0)) + ": " + detail;
        diagnostic.column = column;
    }

    Diagnostic diagnostic;
    PendingLocation pending;
    // Errors of the same run found beside this one, reported after it (each further name that
    // does not resolve); the console names only this one.
    std::vector<Diagnostic> further;
};

// A failure whose message ends in a name: the console's text ends in the name as it stands, the
// diagnostic quotes it, so that its trailing blanks show ('TABLE ').
inline Failure namedFailure(const char* message, std::string_view name, std::uint32_t column = 0,
                            const std::string& detail = {}) {
    std::string text(message);
    text.append(name);
    Failure failure(text, column);
    text.assign(message).append(1, '\'').append(name).append(1, '\'');
    if (!detail.empty()) {
        text.append(": ").append(detail);
    }
    failure.diagnostic.message = std::move(text);
    return failure;
}

// Raises a Failure with `message` (one of those in common/messages.hpp, completed).
[[noreturn]] inline void fail(const std::string& message) {
    throw Failure(message);
}

// The same, located at `column` of the record being read, with `detail` in its diagnostic.
[[noreturn]] inline void fail(const std::string& message, std::uint32_t column,
                              const std::string& detail = {}) {
    throw Failure(message, column, detail);
}

} // namespace zendrel
