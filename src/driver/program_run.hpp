// The run of the linked program (--run): its devices' files, read before the link and written
// after the run, the trace, the lines that say how the run ended, and the disassembly
// (--disassemble). The machine itself is src/machine; this is what the command makes of it.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/disk_interface.hpp"
#include "driver/options.hpp"
#include "link/memory_image.hpp"
#include "machine/machine.hpp"
#include "objfile/run_state.hpp"
#include "report/output_file.hpp"

namespace zendrel {

// The console's pass number of a failure of the run: its line reads "Error: ... (Run)".
inline constexpr int runPass = 3;

// The input devices' bytes, each file read whole before the link.
struct RunInputs {
    struct Device {
        std::uint8_t number = 0;
        std::string bytes;
    };
    std::vector<Device> devices;
};

// Reads every input device's file of `options` whole through `disk` ("-": `keyboard`, standard
// input), their bytes together counted against the input limit (`state.deviceBytes`). Raises, as
// pass 1, "Could not read from specified file." or "Input Exceeds 256 MiB", naming the file.
RunInputs readRunInputs(const Options& options, DiskInterface& disk, std::istream& keyboard,
                        RunState& state);

// One output device's share of a run, for the JSON document.
struct DeviceOutput {
    std::uint8_t number = 0;
    std::string file;
    std::uint64_t bytes = 0;
};

// What a run did, as the console's end lines and the JSON document tell it.
struct ProgramRun {
    RunOutcome outcome;
    std::vector<DeviceOutput> outputs;
};

// Where the run writes: the console (the end lines, the disassembly) and standard output (an
// output device or the trace named "-"), with whether that is a terminal, which is shown no
// control byte of the program's output.
struct RunStreams {
    std::ostream& console;
    std::ostream& standardOutput;
    bool outputIsTerminal = false;
};

// The run of `state`'s linked program on `image` by `options`: the machine's memory made from
// the image, started at the first executable instruction; its devices and trace as the options
// give them (a file prepared before the run, written as the run goes and committed after it
// with `alsoCommitted` whether or not it succeeded); with --disassemble, the sections as
// instructions, the executed ones marked. Then the end line and the registers line on the
// console. Returns what the run did; a file that cannot be made or written raises its failure
// (as the run's) once the lines are out.
ProgramRun runProgram(const Options& options, const RunState& state, const MemoryImage& image,
                      RunInputs& inputs, DiskInterface& disk, const RunStreams& streams,
                      std::vector<PendingOutput>& alsoCommitted);

// With --disassemble: each loaded section as instructions, on `out`; after a run, the instructions
// it executed (`marks`) marked.
void writeSectionsDisassembled(std::ostream& out, const RunState& state, const MemoryImage& image);
void writeSectionsDisassembled(std::ostream& out, const RunState& state, const MemoryImage& image,
                               const ExecutedMarks& marks);

// The line that says how the run ended, without its line break: the step, the address, the
// instruction's bytes and what ended it.
std::string runEndLine(const RunOutcome& outcome, std::uint64_t maximumSteps);

// The console's message of a run that failed ("Division By Zero"), for its Error line.
std::string runFailureMessage(const RunOutcome& outcome);

// Where `address` lies, for the failure's diagnostic: "at 001020, in section MAIN, 6 bytes
// after LOOP" (the nearest symbol at or before it in its section; the section's name when no
// symbol is nearer), or "at 0FFFF0, in no section".
std::string runLocation(std::uint32_t address, const RunState& state, const MemoryImage& image);

} // namespace zendrel
