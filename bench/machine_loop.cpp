// The SIC/XE machine alone, without a trace, on the counted loop of the microbenchmark
// BM_MachineLoop: a plain program (no Google Benchmark), so that the same source also builds
// with emscripten and runs under node, for the page core's figure beside the native one. Prints
// the best of RUNS runs of ITERATIONS iterations in instructions per second.
//
// Usage: zendrel_machine_loop [ITERATIONS [RUNS]]   (default 1000000 and 7)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "machine/machine.hpp"

namespace {

using namespace zendrel;

// 001000 CLEAR X; CLEAR A; LDF ONE
// 001007 LOOP ADDR X,A; SHIFTL A,1; ADDF HALF; STA SUM; ADD SUM; TIX LIMIT; JLT LOOP
// 00101A RSUB
// 001100 ONE 1.0; 001106 HALF 0.5; 00110C SUM; 00110F LIMIT
constexpr std::uint8_t code[] = {0xB4, 0x10, 0xB4, 0x00, 0x73, 0x20, 0xF9, 0x90, 0x10, 0xA4,
                                 0x00, 0x5B, 0x20, 0xF8, 0x0F, 0x20, 0xFB, 0x1B, 0x20, 0xF8,
                                 0x2F, 0x20, 0xF8, 0x3B, 0x2F, 0xED, 0x4F, 0x00, 0x00};
constexpr std::uint8_t data[] = {0x40, 0x18, 0x00, 0x00, 0x00, 0x00, 0x40, 0x08,
                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

} // namespace

int main(int argc, char** argv) {
    const auto iterations =
        static_cast<std::uint32_t>(argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000);
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    double best = 0;
    std::uint64_t executed = 0;
    for (int i = 0; i < runs; ++i) {
        Machine machine;
        std::copy(std::begin(code), std::end(code), machine.memory.data() + 0x1000);
        std::copy(std::begin(data), std::end(data), machine.memory.data() + 0x1100);
        machine.memory[0x110F] = static_cast<std::uint8_t>(iterations >> 16U);
        machine.memory[0x1110] = static_cast<std::uint8_t>(iterations >> 8U);
        machine.memory[0x1111] = static_cast<std::uint8_t>(iterations);
        machine.registers.pc = 0x1000;
        NoDevices devices;
        const auto start = std::chrono::steady_clock::now();
        const RunOutcome outcome = run(machine, devices, ~std::uint64_t{0});
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (outcome.end != RunEnd::returned) {
            std::fprintf(stderr, "the loop did not return\n");
            return 1;
        }
        executed = outcome.executed;
        best = std::max(best, static_cast<double>(outcome.executed) / took.count());
    }
    std::printf("%llu instructions a run, best of %d: %.1f million instructions per second\n",
                static_cast<unsigned long long>(executed), runs, best / 1e6);
    return 0;
}
