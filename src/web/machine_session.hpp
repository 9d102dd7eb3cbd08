// The page's run view: the linked program on the SIC/XE machine, run a few instructions at a
// time. Made from a successful link's memory image as `--run` runs it (from the first executable
// instruction, L = FFFFFF), it steps to a count, a breakpoint, an address, the run's end or the
// step limit, and tells what the last instruction changed, the instruction at PC as assembly, and
// what the program wrote to its output devices. Its memory is fixed: two copies of the machine's
// 1 MiB, whatever the steps.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/loader.hpp"
#include "machine/machine.hpp"
#include "machine/machine_text.hpp"

namespace zendrel {

// The devices the page gives a run: each input device's bytes, read from the first, and each
// output device's bytes as written.
class SessionDevices final : public Devices {
  public:
    // Gives `device` as an input device holding `bytes`, from its first byte on.
    void giveInput(std::uint8_t device, std::string bytes);
    // Gives `device` as an output device, with nothing written yet.
    void giveOutput(std::uint8_t device);
    // Takes `device` away.
    void remove(std::uint8_t device);
    // Every input device back to its first byte, every output device emptied.
    void rewind();
    // What the output device `device` holds (empty for any other).
    [[nodiscard]] const std::string& written(std::uint8_t device) const;

    [[nodiscard]] DeviceKind kindOf(std::uint8_t device) const override;
    [[nodiscard]] bool atEnd(std::uint8_t device) override;
    std::uint8_t read(std::uint8_t device) override;
    void write(std::uint8_t device, std::uint8_t byte) override;

  private:
    struct Device {
        DeviceKind kind = DeviceKind::none;
        std::string bytes; // an input's to read, an output's written
        std::size_t next = 0;
    };
    std::array<Device, 256> devices_{};
};

// Why the last step request stopped.
enum class SessionStop : std::uint8_t {
    count,      // it executed as many instructions as asked
    breakpoint, // before an instruction at a breakpoint
    address,    // before the instruction at the address asked to stop at
    ended,      // the run has ended (successfully, by a failure or at the step limit)
};

class MachineSession {
  public:
    // The program `linked` made, to run at most `maximumSteps` (at least 1) instructions.
    MachineSession(const LinkedProgram& linked, std::uint64_t maximumSteps);

    // Back to the start: memory as loaded, the registers as a run starts them, the devices
    // rewound. Breakpoints stay.
    void reset();

    void setBreakpoint(std::uint32_t address, bool set);
    SessionDevices& devices() { return devices_; }

    // Executes up to `count` instructions, stopping before the instruction at a breakpoint or at
    // `stopAt` (except the first instruction executed), at the run's end or at the step limit.
    SessionStop step(std::uint64_t count, std::optional<std::uint32_t> stopAt);

    [[nodiscard]] bool ended() const { return outcome_.has_value(); }
    [[nodiscard]] const std::optional<RunOutcome>& outcome() const { return outcome_; }
    [[nodiscard]] std::uint64_t executed() const { return executed_; }
    // The registers now; after the run's end those it ended with (PC the instruction's address).
    [[nodiscard]] const Registers& registers() const;
    // The last instruction executed, if the last request executed one.
    [[nodiscard]] const std::optional<TraceRecord>& last() const { return last_; }
    [[nodiscard]] const Memory& memory() const { return machine_.memory; }
    [[nodiscard]] const AddressNames& names() const { return names_; }

    // The state as the page reads it, a JSON object: {"executed", "stop", "ended", "success",
    // "end" (why the run ended, "" before), "endStep", "registers" (the registers line),
    // "pc", "length" and "bytes" (the instruction at PC, 0 and "" where none decodes),
    // "instruction" (as assembly), "changed" (the registers the last instruction changed),
    // "trace" (its line of the trace, "" if none), "outputs" ([{"device", "size"}])}.
    [[nodiscard]] std::string stateJson(SessionStop stop) const;

  private:
    void endAtLimit();

    Memory loaded_;
    Machine machine_;
    std::uint32_t start_;
    std::uint64_t maximumSteps_;
    AddressNames names_;
    SessionDevices devices_;
    std::vector<std::uint64_t> breakpoints_; // a bit for each address of memory
    std::size_t breakpointCount_ = 0;
    std::uint64_t executed_ = 0;
    std::optional<RunOutcome> outcome_;
    std::optional<TraceRecord> last_;
};

} // namespace zendrel
