// The machine benchmarks' program: a counted loop of integer and floating-point work, seven
// instructions an iteration, run to its RSUB. Shared by BM_MachineLoop (micro.cpp) and the plain
// program zendrel_machine_loop (machine_loop.cpp), so that both time the same instructions.
//   001000 CLEAR X; CLEAR A; LDF ONE
//   001007 LOOP ADDR X,A; SHIFTL A,1; ADDF HALF; STA SUM; ADD SUM; TIX LIMIT; JLT LOOP
//   00101A RSUB
//   001100 ONE 1.0; 001106 HALF 0.5; 00110C SUM; 00110F LIMIT
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "machine/machine.hpp"

namespace zendrel {

// Puts the loop in `machine`'s memory for `iterations` iterations and its PC at the start.
inline void loadMachineLoop(Machine& machine, std::uint32_t iterations) {
    constexpr std::uint8_t code[] = {0xB4, 0x10, 0xB4, 0x00, 0x73, 0x20, 0xF9, 0x90, 0x10, 0xA4,
                                     0x00, 0x5B, 0x20, 0xF8, 0x0F, 0x20, 0xFB, 0x1B, 0x20, 0xF8,
                                     0x2F, 0x20, 0xF8, 0x3B, 0x2F, 0xED, 0x4F, 0x00, 0x00};
    constexpr std::uint8_t data[] = {0x40, 0x18, 0x00, 0x00, 0x00, 0x00, 0x40, 0x08,
                                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    std::copy(std::begin(code), std::end(code), machine.memory.data() + 0x1000);
    std::copy(std::begin(data), std::end(data), machine.memory.data() + 0x1100);
    machine.memory[0x110F] = static_cast<std::uint8_t>(iterations >> 16U);
    machine.memory[0x1110] = static_cast<std::uint8_t>(iterations >> 8U);
    machine.memory[0x1111] = static_cast<std::uint8_t>(iterations);
    machine.registers.pc = 0x1000;
}

} // namespace zendrel
