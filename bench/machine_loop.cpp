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
#include "machine_loop_program.hpp"

using namespace zendrel;

int main(int argc, char** argv) {
    const auto iterations =
        static_cast<std::uint32_t>(argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000);
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    double best = 0;
    std::uint64_t executed = 0;
    for (int i = 0; i < runs; ++i) {
        Machine machine;
        loadMachineLoop(machine, iterations);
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
