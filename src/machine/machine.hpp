// The SIC/XE machine that runs a linked program: its registers, its 1 MiB memory, the devices the
// driver gives it, and the run, plain or traced, to the instruction that ends it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "link/memory_image.hpp"
#include "machine/instruction.hpp"

namespace zendrel {

// The address a run starts with in L: outside memory. A jump to it returns to the loader.
inline constexpr std::uint32_t loaderReturnAddress = 0xFFFFFF;
inline constexpr std::uint32_t wordMask = 0xFFFFFF;
inline constexpr std::uint64_t floatMask = 0xFFFFFFFFFFFFULL;

// The condition code as SW holds it.
inline constexpr std::uint32_t conditionLess = 0x40;
inline constexpr std::uint32_t conditionEqual = 0x00;
inline constexpr std::uint32_t conditionGreater = 0x80;

// How many instructions a run executes at most unless told otherwise.
inline constexpr std::uint64_t defaultMaximumSteps = 10'000'000;

struct Registers {
    // A X L B S T by their numbers (registerA ..), each 24 bits.
    std::array<std::uint32_t, generalRegisters> word{0, 0, loaderReturnAddress, 0, 0, 0};
    std::uint64_t f = 0; // 48 bits
    std::uint32_t pc = 0;
    std::uint32_t sw = 0;

    [[nodiscard]] std::uint32_t a() const { return word[registerA]; }
    [[nodiscard]] std::uint32_t x() const { return word[registerX]; }
    [[nodiscard]] std::uint32_t l() const { return word[registerL]; }
    [[nodiscard]] std::uint32_t b() const { return word[registerB]; }
    [[nodiscard]] std::uint32_t s() const { return word[registerS]; }
    [[nodiscard]] std::uint32_t t() const { return word[registerT]; }

    friend bool operator==(const Registers&, const Registers&) = default;
};

// The machine's memory: addresses 0 to FFFFF, zero where nothing was loaded.
class Memory {
  public:
    static constexpr std::uint32_t size = 0x100000;

    // All zeros.
    Memory();
    // The image's loaded bytes; reserved bytes and bytes outside every section hold 00.
    explicit Memory(const MemoryImage& image);

    [[nodiscard]] std::uint8_t* data() { return bytes_.data(); }
    [[nodiscard]] const std::uint8_t* data() const { return bytes_.data(); }
    [[nodiscard]] std::span<const std::uint8_t> bytes() const { return {bytes_.data(), size}; }
    std::uint8_t& operator[](std::uint32_t address) { return bytes_[address]; }
    std::uint8_t operator[](std::uint32_t address) const { return bytes_[address]; }

  private:
    // `size` bytes and a few zero bytes past the end, so that a fetch may read four bytes at
    // any address of memory before it checks the instruction's length against the end.
    ZeroedArray<std::uint8_t> bytes_;
};

struct Machine {
    Memory memory;
    Registers registers;

    Machine() = default;
    // The loaded program, to start at `firstInstruction`; every register as a run starts it.
    Machine(const MemoryImage& image, std::uint32_t firstInstruction);
};

enum class DeviceKind : std::uint8_t { none, input, output };

// The devices a run may use, by number 00 to FF, as the driver provides them.
class Devices {
  public:
    virtual ~Devices() = default;
    // Whether `device` was given, and as what.
    [[nodiscard]] virtual DeviceKind kindOf(std::uint8_t device) const = 0;
    // Of an input device: whether every byte has been read (TD answers `=`).
    [[nodiscard]] virtual bool atEnd(std::uint8_t device) = 0;
    // Of an input device not at its end: the next byte, taken.
    virtual std::uint8_t read(std::uint8_t device) = 0;
    // Of an output device: appends `byte`.
    virtual void write(std::uint8_t device, std::uint8_t byte) = 0;
};

// A set of devices none of which was given.
class NoDevices final : public Devices {
  public:
    [[nodiscard]] DeviceKind kindOf(std::uint8_t /*device*/) const override {
        return DeviceKind::none;
    }
    [[nodiscard]] bool atEnd(std::uint8_t /*device*/) override { return true; }
    std::uint8_t read(std::uint8_t /*device*/) override { return 0; }
    void write(std::uint8_t /*device*/, std::uint8_t /*byte*/) override {}
};

// How a run ended: the first two are success.
enum class RunEnd : std::uint8_t {
    returned,              // a jump to FFFFFF
    halted,                // a J to its own address
    stepLimit,             // the step limit's instructions ran; the next was not executed
    invalidInstruction,    // the bytes at PC begin no valid instruction
    outsideMemory,         // an access (fetch, operand, indirect word) outside 0..FFFFF
    privilegedInstruction, // SIO HIO TIO LPS SSK STI SVC
    divisionByZero,        // DIV, DIVR, DIVF
    floatOverflow,         // a floating-point result too large for F
    fixOutOfRange,         // FIX of a value that does not fit 24 bits
    inputAtEnd,            // RD of an input device at its end
    deviceNotGiven,        // RD, WD or TD of a device the run was not given
    deviceMisused,         // RD of an output device, WD of an input device
};

[[nodiscard]] inline bool isSuccess(RunEnd end) {
    return end == RunEnd::returned || end == RunEnd::halted;
}

struct RunOutcome {
    RunEnd end = RunEnd::returned;
    // The step of the instruction that ended the run or failed, counted from 1; for the step
    // limit, the step that was not executed.
    std::uint64_t step = 0;
    // How many instructions were executed: `step` after success, one less otherwise.
    std::uint64_t executed = 0;
    std::uint32_t address = 0; // that instruction's address (PC in `registers`)
    // Its bytes, as many as could be read (a fetch outside memory may have fewer, or none).
    std::array<std::uint8_t, 4> bytes{};
    std::uint8_t length = 0;
    // The registers at the end; PC is `address`. After a failure, as they were before it.
    Registers registers;
    // outsideMemory: the first address of the access outside memory.
    std::uint32_t faultAddress = 0;
    // inputAtEnd, deviceNotGiven, deviceMisused: the device.
    std::uint8_t device = 0;
};

// What one executed instruction did, for the trace.
struct TraceRecord {
    std::uint64_t step = 0;
    std::uint32_t address = 0;
    Instruction instruction;
    // Formats 3, 4 and SIC: the target address as the operand names it (before X is added and
    // before indirection); the effective address of the operand or jump (after both).
    std::uint32_t target = 0;
    std::uint32_t effective = 0;
    bool jumped = false; // a jump, taken
    Registers before;
    Registers after; // PC the next instruction's address
    // Bytes stored: `storeLength` (0, 1, 3 or 6) at `storeAddress`, now holding `stored`.
    std::uint32_t storeAddress = 0;
    std::uint8_t storeLength = 0;
    std::array<std::uint8_t, 6> stored{};
    bool setCondition = false; // a comparison or TD: the condition code is after.sw
    // RD, WD: the device and the byte read or written.
    bool deviceUsed = false;
    std::uint8_t device = 0;
    std::uint8_t deviceByte = 0;
};

// Receives one record for each instruction executed, in order (the one that ended the run
// included; none for one that failed).
class TraceSink {
  public:
    virtual ~TraceSink() = default;
    virtual void record(const TraceRecord& record) = 0;
};

// The addresses at which a run executed an instruction: one bit for each address of memory.
class ExecutedMarks {
  public:
    ExecutedMarks() : bits_(Memory::size / 64, 0) {}
    void mark(std::uint32_t address) {
        bits_[address >> 6U] |= std::uint64_t{1} << (address & 63U);
    }
    [[nodiscard]] bool marked(std::uint32_t address) const {
        return address < Memory::size && ((bits_[address >> 6U] >> (address & 63U)) & 1U) != 0;
    }

  private:
    std::vector<std::uint64_t> bits_;
};

// Runs `machine` from its PC until the run ends, executing at most `maximumSteps` (at least 1)
// instructions.
RunOutcome run(Machine& machine, Devices& devices, std::uint64_t maximumSteps);
// The same, marking the address of each instruction executed.
RunOutcome runMarking(Machine& machine, Devices& devices, std::uint64_t maximumSteps,
                      ExecutedMarks& marks);
// The same, giving `sink` a record of each instruction executed.
RunOutcome runTraced(Machine& machine, Devices& devices, std::uint64_t maximumSteps,
                     TraceSink& sink);

} // namespace zendrel
