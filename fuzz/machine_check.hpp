// The fuzz target's check of the SIC/XE machine: the input's bytes as a memory image, run with a
// small step limit (see machine_check.cpp).
#pragma once

#include <string_view>

namespace zendrel::fuzz {

// Runs `bytes` as machine code, plainly, marking and traced, and aborts the process when a rule of
// the machine is broken.
void checkMachineRun(std::string_view bytes);

} // namespace zendrel::fuzz
