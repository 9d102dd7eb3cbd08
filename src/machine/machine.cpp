#include "machine/machine.hpp"

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "machine/sic_float.hpp"

namespace zendrel {

namespace {

// The bytes past the end of memory that a fetch may read before it checks the length.
constexpr std::uint32_t fetchPadding = 8;

constexpr std::int32_t signedWord(std::uint32_t word) {
    return (word & 0x800000U) != 0 ? static_cast<std::int32_t>(word) - 0x1000000
                                   : static_cast<std::int32_t>(word);
}

constexpr std::uint32_t conditionOf(std::int64_t left, std::int64_t right) {
    return left < right ? conditionLess : left == right ? conditionEqual : conditionGreater;
}

// The first address outside memory of the access of `length` bytes at `address`, or 0 when the
// access lies inside (0 is never the first address outside).
constexpr std::uint32_t outsideOf(std::uint32_t address, std::uint32_t length) {
    return address >= Memory::size ? address : address + length > Memory::size ? Memory::size : 0;
}

// The operation of each first byte of an instruction, by the byte's top six bits, and which of
// the forms it takes.
struct OpcodeTable {
    Operation operation[256]{};
    std::uint8_t format[256]{}; // 0: no instruction; 1, 2; 3: formats 3, 4 and the SIC form
    OpcodeTable() {
        for (int byte = 0; byte < 256; ++byte) {
            Instruction instruction;
            const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(byte), 0x00, 0x00, 0x00};
            // A second byte of 00 is valid for every format 2 instruction but SVC's (any);
            // the form of each opcode is all that is read here.
            if (decodeInstruction(bytes, 4, instruction) == DecodeStatus::valid) {
                operation[byte] = instruction.operation;
                format[byte] = static_cast<std::uint8_t>(instruction.format == Format::one   ? 1
                                                         : instruction.format == Format::two ? 2
                                                                                             : 3);
            }
        }
    }
};

const OpcodeTable& opcodeTable() {
    static const OpcodeTable table;
    return table;
}

constexpr RunEnd endOfFloatFault(FloatFault fault) {
    return fault == FloatFault::divisionByZero ? RunEnd::divisionByZero
           : fault == FloatFault::outOfRange   ? RunEnd::fixOutOfRange
                                               : RunEnd::floatOverflow;
}

struct PlainPolicy {
    static constexpr bool traced = false;
    static constexpr bool marking = false;
    void mark(std::uint32_t /*address*/) {}
    void record(const TraceRecord& /*record*/) {}
};

struct MarkingPolicy {
    static constexpr bool traced = false;
    static constexpr bool marking = true;
    ExecutedMarks& marks;
    void mark(std::uint32_t address) { marks.mark(address); }
    void record(const TraceRecord& /*record*/) {}
};

struct TracingPolicy {
    static constexpr bool traced = true;
    static constexpr bool marking = false;
    TraceSink& sink;
    void mark(std::uint32_t /*address*/) {}
    void record(const TraceRecord& record) { sink.record(record); }
};

// What the record of an instruction that did not trace anything costs: nothing.
struct NoRecord {
    std::uint32_t target = 0, effective = 0, storeAddress = 0;
    std::uint8_t storeLength = 0, device = 0, deviceByte = 0;
    std::array<std::uint8_t, 6> stored{};
    bool jumped = false, setCondition = false, deviceUsed = false;
};

template <class Policy> class Run {
  public:
    Run(Machine& machine, Devices& devices, Policy& policy)
        : memory_(machine.memory.data()), devices_(devices), policy_(policy), machine_(machine) {}

    RunOutcome operator()(std::uint64_t maximumSteps);

  private:
    // Runs until the run ends (true) or `until` instructions have been executed (false).
    bool slice(std::uint64_t until);
    static bool sliceOf(Run& run, std::uint64_t until) { return run.slice(until); }

    [[nodiscard]] std::uint32_t word(std::uint32_t address) const {
        return (std::uint32_t{memory_[address]} << 16U) |
               (std::uint32_t{memory_[address + 1]} << 8U) | memory_[address + 2];
    }
    [[nodiscard]] std::uint64_t floatAt(std::uint32_t address) const {
        return (std::uint64_t{word(address)} << 24U) | word(address + 3);
    }

    std::uint8_t* memory_;
    Devices& devices_;
    Policy& policy_;
    Machine& machine_;
    std::uint64_t executed_ = 0;
    RunEnd end_ = RunEnd::returned;
    std::uint32_t faultAddress_ = 0;
    std::uint8_t faultDevice_ = 0;
};

// The end of a run at the instruction at `registers.pc`: its bytes as far as memory holds them.
RunOutcome endAt(const Machine& machine, const Registers& registers, RunEnd end, std::uint64_t step,
                 std::uint32_t faultAddress, std::uint8_t device) {
    RunOutcome outcome;
    outcome.end = end;
    outcome.step = step;
    outcome.executed = isSuccess(end) ? step : step - 1;
    outcome.address = registers.pc;
    outcome.registers = registers;
    outcome.faultAddress = faultAddress;
    outcome.device = device;
    if (registers.pc < Memory::size) {
        const std::uint32_t available = std::min<std::uint32_t>(4, Memory::size - registers.pc);
        Instruction instruction;
        (void)decodeInstruction(machine.memory.data() + registers.pc, available, instruction);
        outcome.length =
            std::min<std::uint8_t>(instruction.length, static_cast<std::uint8_t>(available));
        std::copy_n(machine.memory.data() + registers.pc, outcome.length, outcome.bytes.begin());
    }
    return outcome;
}

// The run goes in slices of this many steps, each a call of its own: a WebAssembly engine (the
// page's core) moves a function to its optimizing compiler only for the calls after the one
// that made it hot, so a run made of one call would stay in the baseline code to its end.
constexpr std::uint64_t sliceSteps = std::uint64_t{1} << 16U;

template <class Policy> RunOutcome Run<Policy>::operator()(std::uint64_t maximumSteps) {
    // Called through a pointer the optimiser cannot see through, so that no slice is inlined
    // into this one call.
    static bool (*volatile const slicer)(Run&, std::uint64_t) = &Run::sliceOf;
    for (;;) {
        const std::uint64_t until = executed_ + std::min(maximumSteps - executed_, sliceSteps);
        if (slicer(*this, until)) {
            break;
        }
        if (executed_ == maximumSteps) {
            end_ = RunEnd::stepLimit;
            break;
        }
    }
    return endAt(machine_, machine_.registers, end_, executed_ + 1 - (isSuccess(end_) ? 1 : 0),
                 faultAddress_, faultDevice_);
}

template <class Policy> bool Run<Policy>::slice(std::uint64_t until) {
    const OpcodeTable& table = opcodeTable();
    Registers r = machine_.registers;
    std::uint32_t* const reg = r.word.data();
    std::uint64_t executed = executed_;
    RunEnd end = RunEnd::returned;
    std::uint32_t faultAddress = 0;
    std::uint8_t faultDevice = 0;
    using Record = std::conditional_t<Policy::traced, TraceRecord, NoRecord>;
    Record record;
    bool sliceEnded = false;

    for (;; ++executed) {
        if (executed == until) {
            sliceEnded = true;
            break;
        }
        const std::uint32_t pc = r.pc;
        if (pc >= Memory::size) {
            end = RunEnd::outsideMemory;
            faultAddress = pc;
            break;
        }
        const std::uint8_t* const p = memory_ + pc;
        const std::uint8_t first = p[0];
        const Operation operation = table.operation[first];
        const std::uint8_t format = table.format[first];
        if (format == 0) {
            end = RunEnd::invalidInstruction;
            break;
        }
        std::uint32_t next = pc + 1;
        std::uint32_t target = 0;    // formats 3 and 4: as named, before X
        std::uint32_t effective = 0; // after X
        unsigned ni = 3;
        std::uint8_t r1 = 0;
        std::uint8_t r2 = 0;
        if (format == 2) {
            if (pc + 2 > Memory::size) {
                end = RunEnd::outsideMemory;
                faultAddress = Memory::size;
                break;
            }
            r1 = static_cast<std::uint8_t>(p[1] >> 4U);
            r2 = static_cast<std::uint8_t>(p[1] & 0x0FU);
            const bool valid = operation == Operation::Svc ||
                               (operation == Operation::Clear || operation == Operation::Tixr
                                    ? r1 < generalRegisters && r2 == 0
                                : operation == Operation::Shiftl || operation == Operation::Shiftr
                                    ? r1 < generalRegisters
                                    : r1 < generalRegisters && r2 < generalRegisters);
            if (!valid) {
                end = RunEnd::invalidInstruction;
                break;
            }
            next = pc + 2;
        } else if (format == 3) {
            if (pc + 1 >= Memory::size) {
                end = RunEnd::outsideMemory;
                faultAddress = Memory::size;
                break;
            }
            const std::uint8_t flags = p[1];
            ni = first & 3U;
            std::uint32_t length = 3;
            bool valid = true;
            if (ni == 0) {
                target = ((flags & 0x7FU) << 8U) | p[2];
            } else if ((flags & 0x10U) != 0) {
                length = 4;
                target = ((flags & 0x0FU) << 16U) | (std::uint32_t{p[2]} << 8U) | p[3];
                valid = (flags & 0x60U) == 0;
            } else {
                const std::uint32_t displacement = ((flags & 0x0FU) << 8U) | p[2];
                switch ((flags >> 5U) & 3U) {
                case 0:
                    target = displacement;
                    break;
                case 1: // PC-relative: signed, from the next instruction
                    target = (pc + 3 + displacement - ((displacement & 0x800U) << 1U)) & wordMask;
                    break;
                case 2: // base-relative: unsigned
                    target = (r.word[registerB] + displacement) & wordMask;
                    break;
                default:
                    valid = false;
                    break;
                }
            }
            if (pc + length > Memory::size) {
                end = RunEnd::outsideMemory;
                faultAddress = Memory::size;
                break;
            }
            effective = target;
            if ((flags & 0x80U) != 0) {
                valid = valid && (ni == 3 || ni == 0);
                effective = (target + r.word[registerX]) & wordMask;
            }
            if (!valid) {
                end = RunEnd::invalidInstruction;
                break;
            }
            next = pc + length;
        }
        if constexpr (Policy::traced) {
            record = TraceRecord{};
            record.step = executed + 1;
            record.address = pc;
            (void)decodeInstruction(p, next - pc, record.instruction);
            record.target = target;
            record.effective = effective;
            record.before = r;
        }
        // Whether the instruction is immediate (n = 0, i = 1) or indirect (n = 1, i = 0).
        const bool immediate = ni == 1;
        const bool indirect = ni == 2;
        // The address of the operand in memory, after indirection; false (with the fault set)
        // when the indirect word lies outside memory.
        const auto resolve = [&](std::uint32_t& address) {
            address = effective;
            if (indirect) {
                if (const std::uint32_t outside = outsideOf(effective, 3); outside != 0) {
                    faultAddress = outside;
                    return false;
                }
                address = word(effective);
            }
            if constexpr (Policy::traced) {
                record.effective = address;
            }
            return true;
        };
        // The operand of a word instruction: the target address itself when immediate.
        const auto operandWord = [&](std::uint32_t& value) {
            if (immediate) {
                value = effective;
                return true;
            }
            std::uint32_t address = 0;
            if (!resolve(address)) {
                return false;
            }
            if (const std::uint32_t outside = outsideOf(address, 3); outside != 0) {
                faultAddress = outside;
                return false;
            }
            value = word(address);
            return true;
        };
        const auto operandByte = [&](std::uint8_t& value) {
            if (immediate) {
                value = static_cast<std::uint8_t>(effective);
                return true;
            }
            std::uint32_t address = 0;
            if (!resolve(address)) {
                return false;
            }
            if (address >= Memory::size) {
                faultAddress = address;
                return false;
            }
            value = memory_[address];
            return true;
        };
        const auto operandFloat = [&](std::uint64_t& value) {
            std::uint32_t address = 0;
            if (!resolve(address)) {
                return false;
            }
            if (const std::uint32_t outside = outsideOf(address, 6); outside != 0) {
                faultAddress = outside;
                return false;
            }
            value = floatAt(address);
            return true;
        };
        // Stores `length` bytes of `value` (big-endian) at the operand's address.
        const auto store = [&](std::uint64_t value, std::uint32_t length) {
            std::uint32_t address = 0;
            if (!resolve(address)) {
                return false;
            }
            if (const std::uint32_t outside = outsideOf(address, length); outside != 0) {
                faultAddress = outside;
                return false;
            }
            for (std::uint32_t i = 0; i < length; ++i) {
                memory_[address + i] = static_cast<std::uint8_t>(value >> (8U * (length - 1 - i)));
            }
            if constexpr (Policy::traced) {
                record.storeAddress = address;
                record.storeLength = static_cast<std::uint8_t>(length);
                std::copy_n(memory_ + address, length, record.stored.begin());
            }
            return true;
        };
        const auto compare = [&](std::int64_t left, std::int64_t right) {
            r.sw = conditionOf(left, right);
            if constexpr (Policy::traced) {
                record.setCondition = true;
            }
        };
        // A jump taken to `destination`: the run ends there on FFFFFF, and on a J to itself.
        bool ended = false;
        const auto jumpTo = [&](std::uint32_t destination) {
            if constexpr (Policy::traced) {
                record.jumped = true;
                record.effective = destination;
            }
            if (destination == loaderReturnAddress) {
                end = RunEnd::returned;
                ended = true;
            } else if (operation == Operation::J && destination == pc) {
                end = RunEnd::halted;
                ended = true;
            }
            next = destination;
        };
        // The destination of a jump (the target, or the word there for indirect).
        const auto jump = [&]() {
            std::uint32_t destination = 0;
            if (!resolve(destination)) {
                return false;
            }
            jumpTo(destination);
            return true;
        };
        const std::uint32_t following = next; // the next instruction's address
        std::uint32_t value = 0;
        std::uint8_t byte = 0;
        std::uint64_t floatValue = 0;
        bool ok = true;
        RunEnd failure = RunEnd::outsideMemory;

        switch (operation) {
        case Operation::Add:
            if ((ok = operandWord(value))) {
                reg[registerA] = (reg[registerA] + value) & wordMask;
            }
            break;
        case Operation::Sub:
            if ((ok = operandWord(value))) {
                reg[registerA] = (reg[registerA] - value) & wordMask;
            }
            break;
        case Operation::Mul:
            if ((ok = operandWord(value))) {
                reg[registerA] = (reg[registerA] * value) & wordMask;
            }
            break;
        case Operation::Div:
            if ((ok = operandWord(value))) {
                if (value == 0) {
                    ok = false;
                    failure = RunEnd::divisionByZero;
                } else {
                    reg[registerA] =
                        static_cast<std::uint32_t>(signedWord(reg[registerA]) / signedWord(value)) &
                        wordMask;
                }
            }
            break;
        case Operation::And:
            if ((ok = operandWord(value))) {
                reg[registerA] &= value;
            }
            break;
        case Operation::Or:
            if ((ok = operandWord(value))) {
                reg[registerA] |= value;
            }
            break;
        case Operation::Comp:
            if ((ok = operandWord(value))) {
                compare(signedWord(reg[registerA]), signedWord(value));
            }
            break;
        case Operation::Tix:
            if ((ok = operandWord(value))) {
                reg[registerX] = (reg[registerX] + 1) & wordMask;
                compare(signedWord(reg[registerX]), signedWord(value));
            }
            break;
        case Operation::Lda:
            if ((ok = operandWord(value))) {
                reg[registerA] = value;
            }
            break;
        case Operation::Ldx:
            if ((ok = operandWord(value))) {
                reg[registerX] = value;
            }
            break;
        case Operation::Ldl:
            if ((ok = operandWord(value))) {
                reg[registerL] = value;
            }
            break;
        case Operation::Ldb:
            if ((ok = operandWord(value))) {
                reg[registerB] = value;
            }
            break;
        case Operation::Lds:
            if ((ok = operandWord(value))) {
                reg[registerS] = value;
            }
            break;
        case Operation::Ldt:
            if ((ok = operandWord(value))) {
                reg[registerT] = value;
            }
            break;
        case Operation::Ldch:
            if ((ok = operandByte(byte))) {
                reg[registerA] = (reg[registerA] & 0xFFFF00U) | byte;
            }
            break;
        case Operation::Sta:
            ok = store(reg[registerA], 3);
            break;
        case Operation::Stx:
            ok = store(reg[registerX], 3);
            break;
        case Operation::Stl:
            ok = store(reg[registerL], 3);
            break;
        case Operation::Stb:
            ok = store(reg[registerB], 3);
            break;
        case Operation::Sts:
            ok = store(reg[registerS], 3);
            break;
        case Operation::Stt:
            ok = store(reg[registerT], 3);
            break;
        case Operation::Stsw:
            ok = store(r.sw, 3);
            break;
        case Operation::Stch:
            ok = store(reg[registerA] & 0xFFU, 1);
            break;
        case Operation::Stf:
            ok = store(r.f, 6);
            break;
        case Operation::Ldf:
            if ((ok = operandFloat(floatValue))) {
                r.f = floatValue;
            }
            break;
        case Operation::Addf:
        case Operation::Subf:
        case Operation::Mulf:
        case Operation::Divf:
            if ((ok = operandFloat(floatValue))) {
                const FloatResult result =
                    operation == Operation::Addf   ? addFloat(r.f, floatValue)
                    : operation == Operation::Subf ? subtractFloat(r.f, floatValue)
                    : operation == Operation::Mulf ? multiplyFloat(r.f, floatValue)
                                                   : divideFloat(r.f, floatValue);
                if (result.fault != FloatFault::none) {
                    ok = false;
                    failure = endOfFloatFault(result.fault);
                } else {
                    r.f = result.value & floatMask;
                }
            }
            break;
        case Operation::Compf:
            if ((ok = operandFloat(floatValue))) {
                const int order = compareFloat(r.f, floatValue);
                compare(order, 0);
            }
            break;
        case Operation::Fix: {
            const FixResult result = fixFloat(r.f);
            if (result.fault != FloatFault::none) {
                ok = false;
                failure = endOfFloatFault(result.fault);
            } else {
                reg[registerA] = static_cast<std::uint32_t>(result.value) & wordMask;
            }
            break;
        }
        case Operation::Float:
            r.f = floatFromInteger(signedWord(reg[registerA])) & floatMask;
            break;
        case Operation::Norm: {
            const FloatResult result = normalizeFloat(r.f);
            if (result.fault != FloatFault::none) {
                ok = false;
                failure = endOfFloatFault(result.fault);
            } else {
                r.f = result.value & floatMask;
            }
            break;
        }
        case Operation::J:
        case Operation::Jsub:
            if ((ok = jump()) && operation == Operation::Jsub) {
                reg[registerL] = following;
            }
            break;
        case Operation::Jeq:
            ok = r.sw != conditionEqual || jump();
            break;
        case Operation::Jgt:
            ok = r.sw != conditionGreater || jump();
            break;
        case Operation::Jlt:
            ok = r.sw != conditionLess || jump();
            break;
        case Operation::Rsub:
            jumpTo(reg[registerL]);
            break;
        case Operation::Rd:
        case Operation::Wd:
        case Operation::Td: {
            std::uint8_t device = 0;
            if (!(ok = operandByte(device))) {
                break;
            }
            const DeviceKind kind = devices_.kindOf(device);
            if (kind == DeviceKind::none) {
                failure = RunEnd::deviceNotGiven;
            } else if (operation == Operation::Td) {
                compare(kind == DeviceKind::input && devices_.atEnd(device) ? 0 : -1, 0);
                break;
            } else if (operation == Operation::Rd) {
                if (kind != DeviceKind::input) {
                    failure = RunEnd::deviceMisused;
                } else if (devices_.atEnd(device)) {
                    failure = RunEnd::inputAtEnd;
                } else {
                    const std::uint8_t read = devices_.read(device);
                    reg[registerA] = (reg[registerA] & 0xFFFF00U) | read;
                    if constexpr (Policy::traced) {
                        record.deviceUsed = true;
                        record.device = device;
                        record.deviceByte = read;
                    }
                    break;
                }
            } else if (kind != DeviceKind::output) {
                failure = RunEnd::deviceMisused;
            } else {
                const auto written = static_cast<std::uint8_t>(reg[registerA]);
                devices_.write(device, written);
                if constexpr (Policy::traced) {
                    record.deviceUsed = true;
                    record.device = device;
                    record.deviceByte = written;
                }
                break;
            }
            ok = false;
            faultDevice = device;
            break;
        }
        case Operation::Addr:
            reg[r2] = (reg[r2] + reg[r1]) & wordMask;
            break;
        case Operation::Subr:
            reg[r2] = (reg[r2] - reg[r1]) & wordMask;
            break;
        case Operation::Mulr:
            reg[r2] = (reg[r2] * reg[r1]) & wordMask;
            break;
        case Operation::Divr:
            if (reg[r1] == 0) {
                ok = false;
                failure = RunEnd::divisionByZero;
            } else {
                reg[r2] = static_cast<std::uint32_t>(signedWord(reg[r2]) / signedWord(reg[r1])) &
                          wordMask;
            }
            break;
        case Operation::Rmo:
            reg[r2] = reg[r1];
            break;
        case Operation::Compr:
            compare(signedWord(reg[r1]), signedWord(reg[r2]));
            break;
        case Operation::Clear:
            reg[r1] = 0;
            break;
        case Operation::Tixr:
            reg[registerX] = (reg[registerX] + 1) & wordMask;
            compare(signedWord(reg[registerX]), signedWord(reg[r1]));
            break;
        case Operation::Shiftl: {
            const unsigned count = r2 + 1U;
            const std::uint32_t v = reg[r1];
            reg[r1] = ((v << count) | (v >> (24U - count))) & wordMask;
            break;
        }
        case Operation::Shiftr: {
            const unsigned count = r2 + 1U;
            reg[r1] = static_cast<std::uint32_t>(signedWord(reg[r1]) >> count) & wordMask;
            break;
        }
        case Operation::Sio:
        case Operation::Hio:
        case Operation::Tio:
        case Operation::Lps:
        case Operation::Ssk:
        case Operation::Sti:
        case Operation::Svc:
            ok = false;
            failure = RunEnd::privilegedInstruction;
            break;
        case Operation::Invalid:
            ok = false;
            failure = RunEnd::invalidInstruction;
            break;
        }
        if (!ok) {
            // Nothing changed: each case writes a register, memory or a device only once every
            // check of the instruction has passed.
            end = failure;
            break;
        }
        if constexpr (Policy::marking) {
            policy_.mark(pc);
        }
        if (ended) {
            if constexpr (Policy::traced) {
                record.after = r;
                record.after.pc = next;
                policy_.record(record);
            }
            ++executed;
            break;
        }
        r.pc = next;
        if constexpr (Policy::traced) {
            record.after = r;
            policy_.record(record);
        }
    }
    machine_.registers = r;
    executed_ = executed;
    if (sliceEnded) {
        return false;
    }
    // After success `executed` counts the instruction that ended the run.
    end_ = end;
    faultAddress_ = faultAddress;
    faultDevice_ = faultDevice;
    return true;
}

} // namespace

Memory::Memory() : bytes_(size + fetchPadding) {}

Memory::Memory(const MemoryImage& image) : Memory() {
    const std::size_t end = std::min<std::size_t>(size, image.bytes.size());
    for (std::size_t address = 0; address < end; ++address) {
        if (image.states[address] == ByteState::Loaded) {
            bytes_[address] = image.bytes[address];
        }
    }
}

Machine::Machine(const MemoryImage& image, std::uint32_t firstInstruction) : memory(image) {
    registers.pc = firstInstruction;
}

RunOutcome run(Machine& machine, Devices& devices, std::uint64_t maximumSteps) {
    PlainPolicy policy;
    return Run<PlainPolicy>(machine, devices, policy)(maximumSteps);
}

RunOutcome runMarking(Machine& machine, Devices& devices, std::uint64_t maximumSteps,
                      ExecutedMarks& marks) {
    MarkingPolicy policy{marks};
    return Run<MarkingPolicy>(machine, devices, policy)(maximumSteps);
}

RunOutcome runTraced(Machine& machine, Devices& devices, std::uint64_t maximumSteps,
                     TraceSink& sink) {
    TracingPolicy policy{sink};
    return Run<TracingPolicy>(machine, devices, policy)(maximumSteps);
}

} // namespace zendrel
