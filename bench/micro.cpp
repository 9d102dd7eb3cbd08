// Microbenchmarks of the loader's hot paths, on the benchmark's generated programs (the argument
// of each benchmark is the scale, 1 to 16): the record reader, the symbol table, applying the
// modification records, the memory image, the load map and the memory dump; and the SIC/XE
// machine running a counted loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "generator.hpp"
#include "link/memory_image.hpp"
#include "link/modification.hpp"
#include "machine/machine.hpp"
#include "machine_loop_program.hpp"
#include "objfile/object_reader.hpp"
#include "objfile/run_state.hpp"
#include "objfile/symbol_table.hpp"
#include "report/load_map.hpp"
#include "report/memory_dump.hpp"

namespace {

using namespace zendrel;

// Equal to the default start address of ProgramShape, for which generateTexts checked that the
// sections fit in memory.
constexpr std::int32_t startAddress = 0x100;

const std::vector<std::string>& texts(int scale) {
    // Seventeen slots let the scale, 1 to 16, serve as the index. The outer vector is never
    // resized, so a returned reference stays valid for the rest of the run, and each scale is
    // generated only once.
    static std::vector<std::vector<std::string>> cache(17);
    auto& entry = cache[static_cast<std::size_t>(scale)];
    if (entry.empty()) {
        bench::generateTexts(bench::shapeForScale(scale), entry);
    }
    return entry;
}

std::int64_t totalBytes(const std::vector<std::string>& files) {
    std::int64_t bytes = 0;
    for (const std::string& text : files) {
        bytes += static_cast<std::int64_t>(text.size());
    }
    return bytes;
}

// Pass 1 over every generated file, as the driver runs it.
std::unique_ptr<RunState> loaded(int scale) {
    auto state = std::make_unique<RunState>();
    state->startAddress = startAddress;
    state->nextSectionAddress = startAddress;
    for (const std::string& text : texts(scale)) {
        loadObjectText(*state, text);
    }
    return state;
}

// Six-character names as the object programs carry them.
std::vector<std::string> names(std::size_t count, char letter) {
    std::vector<std::string> result;
    result.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string name(6, letter);
        std::size_t n = i;
        // Works from the right as the generator does, so the letter S gives the very names of the
        // generated symbols: index 37 is S00011.
        for (int k = 5; k >= 1; --k) {
            name[static_cast<std::size_t>(k)] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[n % 36];
            n /= 36;
        }
        result.push_back(std::move(name));
    }
    return result;
}

void BM_ReadObjectText(benchmark::State& st) {
    // Fetched before the timed loop, so generating the texts is not measured.
    const auto& files = texts(static_cast<int>(st.range(0)));
    for (auto _ : st) {
        // A new state each round, since a second pass over the same one would meet sections and
        // symbols it already holds. Building and destroying it are part of the measured time.
        RunState state;
        state.startAddress = startAddress;
        state.nextSectionAddress = startAddress;
        for (const std::string& text : files) {
            loadObjectText(state, text);
        }
        // Makes the result count as used, so the compiler cannot drop the work that produced it.
        benchmark::DoNotOptimize(state.SectionList.data());
    }
    st.SetBytesProcessed(st.iterations() * totalBytes(files));
}
// The two arguments are the ends of the scale, 1 and 16; each reaches the function as st.range(0).
BENCHMARK(BM_ReadObjectText)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_TableAppend(benchmark::State& st) {
    const auto keys = names(static_cast<std::size_t>(st.range(0)), 'S');
    for (auto _ : st) {
        // Starts empty each round: in a table kept from the round before, each name would be a
        // duplicate. The time therefore includes the table's growth.
        SymbolTable table;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            // With the duplicate test, as for every defined symbol.
            table.appendNew(SymbolEntry{keys[i], static_cast<std::int32_t>(i)});
        }
        benchmark::DoNotOptimize(table.size());
    }
    st.SetItemsProcessed(st.iterations() * st.range(0));
}
// The numbers of symbols defined at scale 1 and scale 16.
BENCHMARK(BM_TableAppend)->Arg(6250)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_TableFindLast(benchmark::State& st) {
    const auto keys = names(static_cast<std::size_t>(st.range(0)), 'S');
    // Filled once outside the timed loop, so only lookups are measured.
    SymbolTable table;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        table.append(SymbolEntry{keys[i], static_cast<std::int32_t>(i)});
    }
    // Look the names up in a scattered order, as modification records do.
    std::vector<std::string> order;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // 7919 shares no factor with 6250 or 100000, so the step visits each key exactly once.
        // With 6250 keys the order begins 0, 1669, 3338. Another table size must keep this
        // property.
        order.push_back(keys[(i * 7919) % keys.size()]);
    }
    for (auto _ : st) {
        std::int64_t sum = 0;
        for (const std::string& key : order) {
            // The result is used without a test because each key in `order` was appended above.
            sum += table.findLast(key)->value;
        }
        benchmark::DoNotOptimize(sum);
    }
    st.SetItemsProcessed(st.iterations() * st.range(0));
}
BENCHMARK(BM_TableFindLast)->Arg(6250)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ApplyModifications(benchmark::State& st) {
    // Loading is left out of the time; the one state is linked again in each round.
    const auto state = loaded(static_cast<int>(st.range(0)));
    std::int64_t records = 0;
    for (const auto& section : state->SectionList) {
        records += static_cast<std::int64_t>(section->modifications.size());
    }
    for (auto _ : st) {
        // Each round patches the fields again; the cost does not depend on their values.
        linkSections(*state);
    }
    // Reported as modification records per second, counted over all sections.
    st.SetItemsProcessed(st.iterations() * records);
}
BENCHMARK(BM_ApplyModifications)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_BuildMemoryImage(benchmark::State& st) {
    // The sections are loaded but not linked, so the image is built from bytes without
    // modifications applied.
    const auto state = loaded(static_cast<int>(st.range(0)));
    for (auto _ : st) {
        // The image is created and released within each round, so both are measured.
        const auto image = buildMemoryImage(state->SectionList, state->startAddress);
        benchmark::DoNotOptimize(image->endAddress);
    }
}
BENCHMARK(BM_BuildMemoryImage)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_LoadMap(benchmark::State& st) {
    const auto state = loaded(static_cast<int>(st.range(0)));
    std::size_t bytes = 0;
    for (auto _ : st) {
        // A new string each round, so the report does not pile up and the growth of its buffer is
        // timed.
        std::string report;
        appendLoadMap(report, state->SectionList, state->ExternalSymbolTable);
        // The length is known only after a report has been made; it is kept here for the
        // throughput figure after the loop.
        bytes = report.size();
        benchmark::DoNotOptimize(report.data());
    }
    st.SetBytesProcessed(st.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_LoadMap)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_MemoryDump(benchmark::State& st) {
    const auto state = loaded(static_cast<int>(st.range(0)));
    // Built once before the loop, which leaves only the formatting of the dump to be measured.
    const auto image = buildMemoryImage(state->SectionList, state->startAddress);
    std::size_t bytes = 0;
    for (auto _ : st) {
        std::string report;
        appendMemoryDump(report, *image, state->startAddress);
        bytes = report.size();
        benchmark::DoNotOptimize(report.data());
    }
    st.SetBytesProcessed(st.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_MemoryDump)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

// The machine without a trace on the counted loop of machine_loop_program.hpp. The argument is
// the number of iterations.
void BM_MachineLoop(benchmark::State& st) {
    const auto iterations = static_cast<std::uint32_t>(st.range(0));
    std::uint64_t instructions = 0;
    for (auto _ : st) {
        Machine machine;
        loadMachineLoop(machine, iterations);
        NoDevices devices;
        const RunOutcome outcome = run(machine, devices, defaultMaximumSteps * 100);
        if (outcome.end != RunEnd::returned) {
            st.SkipWithError("the loop did not return");
            break;
        }
        instructions += outcome.executed;
        benchmark::DoNotOptimize(machine.registers);
    }
    st.SetItemsProcessed(static_cast<std::int64_t>(instructions));
}
BENCHMARK(BM_MachineLoop)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

// Supplies main, which runs the benchmarks registered above.
BENCHMARK_MAIN();
