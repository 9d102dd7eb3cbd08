// The input's bytes (at most 4 KiB of them) loaded at 001000, or, when the first byte is odd,
// ending at FFFFF so that fetches and accesses run past memory's end; B and X taken from the
// next bytes; two input devices (F1 with the input's bytes, F2 empty) and an output device (05).
// Run three ways with a step limit of 300, the machine must hold to its rules:
//  - the plain, marking and traced runs end alike: the same end, step, address, bytes,
//    registers, memory and device output;
//  - the step count never exceeds the limit: `executed` at most 300, the step one more than
//    `executed` after a failure or the limit, equal to it after success;
//  - the trace has one record per instruction executed, numbered from 1, each at the address
//    the previous one left in PC, and the marks are exactly their addresses;
//  - a failing instruction changes nothing: its registers are those the last record left, and a
//    run stopped just before it leaves the same device output and the same memory where the
//    runs stored and where the failing instruction's operand could be;
//  - the text of every record, the disassembly of the loaded bytes and the end's description
//    are made without a fault.
#include "machine_check.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "link/memory_image.hpp"
#include "machine/machine.hpp"
#include "machine/machine_text.hpp"

namespace zendrel::fuzz {

namespace {

constexpr std::uint64_t stepLimit = 300;
constexpr std::size_t largestImage = 4096;

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "machine check: %s\n", what);
    std::abort();
}

void require(bool holds, const char* what) {
    if (!holds) {
        broken(what);
    }
}

class FuzzDevices final : public Devices {
  public:
    explicit FuzzDevices(std::string_view input) : input_(input) {}

    [[nodiscard]] DeviceKind kindOf(std::uint8_t device) const override {
        return device == 0xF1 || device == 0xF2 ? DeviceKind::input
               : device == 0x05                 ? DeviceKind::output
                                                : DeviceKind::none;
    }
    [[nodiscard]] bool atEnd(std::uint8_t device) override {
        require(kindOf(device) == DeviceKind::input, "atEnd asked of no input device");
        return device == 0xF2 || read_ >= input_.size();
    }
    std::uint8_t read(std::uint8_t device) override {
        require(device == 0xF1 && read_ < input_.size(), "read past an input device's end");
        return static_cast<std::uint8_t>(input_[read_++]);
    }
    void write(std::uint8_t device, std::uint8_t byte) override {
        require(device == 0x05, "write to no output device");
        output += static_cast<char>(byte);
    }

    std::string output;

  private:
    std::string_view input_;
    std::size_t read_ = 0;
};

struct Setup {
    std::uint32_t at = 0x1000;
    std::string_view image;
    std::uint32_t b = 0;
    std::uint32_t x = 0;
};

Registers registersFor(const Setup& setup) {
    Registers registers;
    registers.pc = setup.at;
    registers.word[registerB] = setup.b;
    registers.word[registerX] = setup.x;
    return registers;
}

Machine machineFor(const Setup& setup) {
    Machine machine;
    std::copy(setup.image.begin(), setup.image.end(), machine.memory.data() + setup.at);
    machine.registers = registersFor(setup);
    return machine;
}

struct Records final : TraceSink {
    std::vector<TraceRecord> records;
    void record(const TraceRecord& record) override { records.push_back(record); }
};

void requireSameEnd(const RunOutcome& a, const RunOutcome& b, const char* what) {
    require(a.end == b.end && a.step == b.step && a.executed == b.executed &&
                a.address == b.address && a.length == b.length && a.bytes == b.bytes &&
                a.registers == b.registers && a.faultAddress == b.faultAddress &&
                a.device == b.device,
            what);
}

} // namespace

void checkMachineRun(std::string_view bytes) {
    Setup setup;
    const auto byteAt = [&](std::size_t i) {
        return i < bytes.size() ? static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i]))
                                : 0U;
    };
    setup.image = bytes.substr(0, std::min(bytes.size(), largestImage));
    if ((byteAt(0) & 1U) != 0) {
        setup.at = static_cast<std::uint32_t>(Memory::size - setup.image.size());
    }
    setup.b = (byteAt(1) << 16U) | (byteAt(2) << 8U) | byteAt(3);
    setup.x = byteAt(4);

    Machine plain = machineFor(setup);
    FuzzDevices plainDevices(bytes);
    const RunOutcome outcome = run(plain, plainDevices, stepLimit);

    require(outcome.executed <= stepLimit, "more steps than the limit");
    require(outcome.step == (isSuccess(outcome.end) ? outcome.executed : outcome.executed + 1),
            "the step and the count of instructions executed disagree");
    require(outcome.end != RunEnd::stepLimit || outcome.executed == stepLimit,
            "the step limit before the limit");
    require(outcome.registers.pc == outcome.address, "PC not the end's address");
    require(outcome.length <= 4, "more than four bytes");
    require(outcome.end != RunEnd::outsideMemory || outcome.faultAddress >= Memory::size,
            "an access outside memory inside it");
    require(!describeRunEnd(outcome.end).empty(), "an end without words");

    Machine marked = machineFor(setup);
    FuzzDevices markedDevices(bytes);
    ExecutedMarks marks;
    requireSameEnd(outcome, runMarking(marked, markedDevices, stepLimit, marks),
                   "the marking run ends otherwise");

    Machine traced = machineFor(setup);
    FuzzDevices tracedDevices(bytes);
    Records sink;
    requireSameEnd(outcome, runTraced(traced, tracedDevices, stepLimit, sink),
                   "the traced run ends otherwise");
    // Memory is compared where the runs can have stored: the loaded bytes, each store the trace
    // records and the last bytes of memory (a comparison of all of it would cost the fuzzer a
    // third of its pace).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stretches = {
        {setup.at, static_cast<std::uint32_t>(setup.image.size())}, {Memory::size - 16, 16}};
    for (const TraceRecord& record : sink.records) {
        if (record.storeLength != 0) {
            stretches.emplace_back(record.storeAddress, record.storeLength);
        }
    }
    const auto sameMemory = [&stretches](const Machine& a, const Machine& b) {
        return std::all_of(stretches.begin(), stretches.end(), [&](const auto& stretch) {
            return std::memcmp(a.memory.data() + stretch.first, b.memory.data() + stretch.first,
                               stretch.second) == 0;
        });
    };
    require(sameMemory(plain, marked) && sameMemory(plain, traced),
            "the three runs leave different memory");
    require(plainDevices.output == markedDevices.output &&
                plainDevices.output == tracedDevices.output,
            "the three runs write different output");

    require(sink.records.size() == outcome.executed, "not one record per instruction");
    AddressNames names;
    names.add(setup.at, "START", false);
    Registers expected = registersFor(setup);
    std::vector<std::uint32_t> executedAt;
    for (std::size_t i = 0; i < sink.records.size(); ++i) {
        const TraceRecord& record = sink.records[i];
        require(record.step == i + 1, "records not numbered from 1");
        require(record.address == expected.pc && record.before == expected,
                "a record not where the previous one left the machine");
        require(marks.marked(record.address), "an executed instruction not marked");
        executedAt.push_back(record.address);
        expected = record.after;
        (void)formatTraceLine(record, names);
    }
    // After the last record: a failure or the limit left the registers as that record did, with
    // PC at the next instruction; success, with PC moved back to the instruction's address.
    if (!isSuccess(outcome.end)) {
        require(outcome.registers == expected, "a failing instruction changed a register");
    } else {
        expected.pc = outcome.address;
        require(outcome.registers == expected, "the end's registers not the last record's");
    }
    std::sort(executedAt.begin(), executedAt.end());
    for (std::uint32_t address = setup.at;
         address < setup.at + static_cast<std::uint32_t>(setup.image.size()); ++address) {
        require(marks.marked(address) ==
                    std::binary_search(executedAt.begin(), executedAt.end(), address),
                "a mark where no instruction was executed");
    }

    // A failing instruction wrote nothing: stopped just before it, the run leaves the same.
    if (!isSuccess(outcome.end) && outcome.end != RunEnd::stepLimit && outcome.executed > 0) {
        Machine before = machineFor(setup);
        FuzzDevices beforeDevices(bytes);
        const RunOutcome stopped = run(before, beforeDevices, outcome.executed);
        require(stopped.end == RunEnd::stepLimit && stopped.address == outcome.address &&
                    stopped.registers == outcome.registers,
                "the run stopped before the failure ends elsewhere");
        // Where the failing instruction would have stored: its target, as far as it can be
        // worked out from its bytes (an indirect one's word at most 6 bytes on either side).
        Instruction failing;
        const std::uint32_t available = std::min<std::uint32_t>(4, Memory::size - outcome.address);
        if (outcome.address < Memory::size &&
            decodeInstruction(plain.memory.data() + outcome.address, available, failing) ==
                DecodeStatus::valid &&
            failing.format != Format::one && failing.format != Format::two) {
            const std::uint32_t field = failing.field;
            const std::uint32_t targets[] = {field,
                                             (outcome.address + failing.length + field) & 0xFFFFF,
                                             (outcome.registers.b() + field) & 0xFFFFF};
            for (const std::uint32_t target : targets) {
                const std::uint32_t from = target >= 8 ? target - 8 : 0;
                stretches.emplace_back(from, std::min<std::uint32_t>(24, Memory::size - from));
            }
        }
        require(sameMemory(before, plain), "a failing instruction changed memory");
        require(beforeDevices.output == plainDevices.output,
                "a failing instruction wrote to a device");
    }

    // The disassembly of the loaded bytes, plain and with the marks.
    MemoryImage image;
    image.bytes = ZeroedArray<std::uint8_t>(setup.at + setup.image.size());
    image.states = ZeroedArray<ByteState>(setup.at + setup.image.size());
    for (std::size_t i = 0; i < setup.image.size(); ++i) {
        image.bytes[setup.at + i] = static_cast<std::uint8_t>(setup.image[i]);
        // Every ninth byte reserved, so that the sweep meets reserved stretches too.
        image.states[setup.at + i] =
            (byteAt(5) != 0 && i % 9 == 8) ? ByteState::Reserved : ByteState::Loaded;
    }
    std::ostringstream disassembly;
    writeDisassembly(disassembly, image, setup.at, static_cast<std::uint32_t>(setup.image.size()),
                     names);
    writeDisassembly(disassembly, image, setup.at, static_cast<std::uint32_t>(setup.image.size()),
                     names, marks);
    (void)formatRegisters(outcome.registers);
}

} // namespace zendrel::fuzz
