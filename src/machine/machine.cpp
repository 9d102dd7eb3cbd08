#include "machine/machine.hpp"

namespace zendrel {

Memory::Memory() : bytes_(size + 8) {}

Memory::Memory(const MemoryImage& image) : Memory() {
    for (std::uint32_t address = 0; address < size && address < image.bytes.size(); ++address) {
        if (image.states[address] == ByteState::Loaded) {
            bytes_[address] = image.bytes[address];
        }
    }
}

Machine::Machine(const MemoryImage& image, std::uint32_t firstInstruction) : memory(image) {
    registers.pc = firstInstruction;
}

// The run itself follows; for now every run ends at its first instruction.
RunOutcome run(Machine& machine, Devices&, std::uint64_t) {
    RunOutcome outcome;
    outcome.end = RunEnd::stepLimit;
    outcome.step = 1;
    outcome.address = machine.registers.pc;
    outcome.registers = machine.registers;
    return outcome;
}

RunOutcome runMarking(Machine& machine, Devices& devices, std::uint64_t maximumSteps,
                      ExecutedMarks&) {
    return run(machine, devices, maximumSteps);
}

RunOutcome runTraced(Machine& machine, Devices& devices, std::uint64_t maximumSteps, TraceSink&) {
    return run(machine, devices, maximumSteps);
}

} // namespace zendrel
