#pragma once

#include <span>
#include <string>
#include <string_view>

#include "objfile/run_state.hpp"

namespace zendrel {

// Pass 1 over one object program whose bytes have been read whole, exactly as stored in the file.
// Sets currentPass to 1, reads the bytes as text (every CR dropped; a Ctrl-Z or a NUL ends the
// text), and applies the records line by line to `state`. Raises std::runtime_error on failure.
void loadObjectText(RunState& state, std::string_view fileBytes);

// The same as loadObjectText over bytes that it may change: the CRs are dropped in place, with
// no copy of the text.
void loadObjectBuffer(RunState& state, std::span<char> fileBytes);

// Pass 1 over one object-program file: reads it to its end and hands it to loadObjectBuffer.
void loadObjectFile(RunState& state, const std::string& fileName);

} // namespace zendrel
