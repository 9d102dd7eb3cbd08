#include "web/machine_session.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/format_hex.hpp"
#include "driver/json_object.hpp"

namespace zendrel {

namespace {

// A trace sink that keeps the one record of a single step.
class LastRecord final : public TraceSink {
  public:
    void record(const TraceRecord& record) override { last = record; }
    std::optional<TraceRecord> last;
};

std::string_view stopName(SessionStop stop) {
    switch (stop) {
    case SessionStop::count:
        return "count";
    case SessionStop::breakpoint:
        return "breakpoint";
    case SessionStop::address:
        return "address";
    case SessionStop::ended:
        return "ended";
    }
    return "";
}

// The registers `before` and `after` differ in, by name; PC only for a jump taken.
std::vector<std::string_view> changedRegisters(const TraceRecord& record) {
    static constexpr std::array<std::string_view, generalRegisters> wordNames{"A", "X", "L",
                                                                              "B", "S", "T"};
    std::vector<std::string_view> changed;
    for (std::size_t i = 0; i < wordNames.size(); ++i) {
        if (record.before.word[i] != record.after.word[i]) {
            changed.push_back(wordNames[i]);
        }
    }
    if (record.before.f != record.after.f) {
        changed.emplace_back("F");
    }
    if (record.jumped) {
        changed.emplace_back("PC");
    }
    if (record.before.sw != record.after.sw) {
        changed.emplace_back("SW");
    }
    return changed;
}

} // namespace

void SessionDevices::giveInput(std::uint8_t device, std::string bytes) {
    devices_[device] = Device{DeviceKind::input, std::move(bytes), 0};
}

void SessionDevices::giveOutput(std::uint8_t device) {
    devices_[device] = Device{DeviceKind::output, {}, 0};
}

void SessionDevices::remove(std::uint8_t device) {
    devices_[device] = Device{};
}

void SessionDevices::rewind() {
    for (Device& device : devices_) {
        device.next = 0;
        if (device.kind == DeviceKind::output) {
            device.bytes.clear();
        }
    }
}

const std::string& SessionDevices::written(std::uint8_t device) const {
    static const std::string none;
    return devices_[device].kind == DeviceKind::output ? devices_[device].bytes : none;
}

DeviceKind SessionDevices::kindOf(std::uint8_t device) const {
    return devices_[device].kind;
}

bool SessionDevices::atEnd(std::uint8_t device) {
    return devices_[device].next >= devices_[device].bytes.size();
}

std::uint8_t SessionDevices::read(std::uint8_t device) {
    Device& input = devices_[device];
    return input.next < input.bytes.size() ? static_cast<std::uint8_t>(input.bytes[input.next++])
                                           : 0;
}

void SessionDevices::write(std::uint8_t device, std::uint8_t byte) {
    devices_[device].bytes += static_cast<char>(byte);
}

MachineSession::MachineSession(const LinkedProgram& linked, std::uint64_t maximumSteps)
    : loaded_(*linked.image),
      start_(static_cast<std::uint32_t>(linked.program->executionAddress) & wordMask),
      maximumSteps_(std::max<std::uint64_t>(maximumSteps, 1)),
      names_(AddressNames::fromTable(linked.program->ExternalSymbolTable)),
      breakpoints_(Memory::size / 64, 0) {
    reset();
}

void MachineSession::reset() {
    std::memcpy(machine_.memory.data(), loaded_.data(), Memory::size);
    machine_.registers = Registers{};
    machine_.registers.pc = start_;
    devices_.rewind();
    executed_ = 0;
    outcome_.reset();
    last_.reset();
}

void MachineSession::setBreakpoint(std::uint32_t address, bool set) {
    if (address >= Memory::size) {
        return;
    }
    std::uint64_t& word = breakpoints_[address >> 6U];
    const std::uint64_t bit = std::uint64_t{1} << (address & 63U);
    if (((word & bit) != 0) != set) {
        word ^= bit;
        breakpointCount_ = set ? breakpointCount_ + 1 : breakpointCount_ - 1;
    }
}

const Registers& MachineSession::registers() const {
    return outcome_ ? outcome_->registers : machine_.registers;
}

void MachineSession::endAtLimit() {
    RunOutcome outcome;
    outcome.end = RunEnd::stepLimit;
    outcome.step = executed_ + 1;
    outcome.executed = executed_;
    outcome.registers = machine_.registers;
    outcome.address = machine_.registers.pc;
    if (outcome.address < Memory::size) {
        const std::uint32_t available = std::min<std::uint32_t>(4, Memory::size - outcome.address);
        Instruction instruction;
        (void)decodeInstruction(machine_.memory.data() + outcome.address, available, instruction);
        outcome.length =
            std::min<std::uint8_t>(instruction.length, static_cast<std::uint8_t>(available));
        std::copy_n(machine_.memory.data() + outcome.address, outcome.length,
                    outcome.bytes.begin());
    }
    outcome_ = outcome;
}

SessionStop MachineSession::step(std::uint64_t count, std::optional<std::uint32_t> stopAt) {
    last_.reset();
    std::uint64_t stepped = 0;
    while (!outcome_) {
        if (executed_ == maximumSteps_) {
            endAtLimit();
            break;
        }
        if (stepped == count) {
            return SessionStop::count;
        }
        const std::uint32_t pc = machine_.registers.pc;
        if (stepped > 0 && pc < Memory::size) {
            if (stopAt && *stopAt == pc) {
                return SessionStop::address;
            }
            if (breakpointCount_ > 0 && ((breakpoints_[pc >> 6U] >> (pc & 63U)) & 1U) != 0) {
                return SessionStop::breakpoint;
            }
        }
        const std::uint64_t left = std::min(count - stepped, maximumSteps_ - executed_);
        RunOutcome outcome;
        if (left > 1 && breakpointCount_ == 0 && !stopAt) {
            // All but the last at full speed; the last traced, for what it changed.
            outcome = run(machine_, devices_, left - 1);
        } else {
            LastRecord record;
            outcome = runTraced(machine_, devices_, 1, record);
            last_ = record.last;
            if (last_) {
                last_->step += executed_;
            }
        }
        if (outcome.end != RunEnd::stepLimit) {
            outcome.step += executed_;
            outcome.executed += executed_;
            executed_ = outcome.executed;
            outcome_ = outcome;
            break;
        }
        executed_ += outcome.executed;
        stepped += outcome.executed;
    }
    return SessionStop::ended;
}

std::string MachineSession::stateJson(SessionStop stop) const {
    std::string json;
    {
        JsonObject object(json);
        object.number("executed", static_cast<std::int64_t>(executed_));
        object.text("stop", stopName(stop));
        object.key("ended") += ended() ? "true" : "false";
        object.key("success") += ended() && isSuccess(outcome_->end) ? "true" : "false";
        object.text("end", ended() ? describeRunEnd(outcome_->end) : "");
        object.number("endStep", ended() ? static_cast<std::int64_t>(outcome_->step) : 0);
        const Registers& now = registers();
        object.text("registers", formatRegisters(now));
        object.number("pc", now.pc);
        std::string bytes;
        std::string assembly;
        std::uint8_t length = 0;
        if (now.pc < Memory::size) {
            Instruction instruction;
            const std::uint32_t available = std::min<std::uint32_t>(4, Memory::size - now.pc);
            if (decodeInstruction(machine_.memory.data() + now.pc, available, instruction) ==
                    DecodeStatus::valid &&
                instruction.length <= available) {
                length = instruction.length;
                assembly = formatInstruction(instruction, now.pc, names_);
                for (std::uint8_t i = 0; i < length; ++i) {
                    bytes += formatHex(machine_.memory[now.pc + i], 2);
                }
            }
        }
        object.number("length", length);
        object.text("bytes", bytes);
        object.text("instruction", assembly);
        std::string& changed = object.key("changed");
        appendJsonArray(changed, last_ ? changedRegisters(*last_) : std::vector<std::string_view>{},
                        [&](std::string_view name) { appendJsonString(changed, name); });
        object.text("trace", last_ ? formatTraceLine(*last_, names_) : "");
        std::string& outputs = object.key("outputs");
        outputs += '[';
        bool first = true;
        for (unsigned device = 0; device < 256; ++device) {
            if (devices_.kindOf(static_cast<std::uint8_t>(device)) == DeviceKind::output) {
                outputs += first ? "" : ",";
                first = false;
                JsonObject item(outputs);
                item.number("device", device);
                item.number("size",
                            static_cast<std::int64_t>(
                                devices_.written(static_cast<std::uint8_t>(device)).size()));
            }
        }
        outputs += ']';
    }
    return json;
}

} // namespace zendrel
