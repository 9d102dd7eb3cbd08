// The failure that ends a run. Every stage raises it where it finds the fault; the driver catches
// it and prints its message after "Error: " with the pass it happened in.
#pragma once

#include <stdexcept>
#include <string>

namespace zendrel {

class Failure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Raises a Failure with `message` (one of those in common/messages.hpp, completed).
[[noreturn]] inline void fail(const std::string& message) {
    throw Failure(message);
}

} // namespace zendrel
