#include "machine/machine_text.hpp"

#include <algorithm>
#include <optional>

#include "common/format_hex.hpp"
#include "common/terminal_text.hpp"

namespace zendrel {

namespace {

// The columns of the trace and the disassembly.
constexpr std::size_t stepWidth = 8;
constexpr std::size_t bytesWidth = 8;
constexpr std::size_t mnemonicWidth = 8;
constexpr std::size_t instructionWidth = 24;
constexpr std::size_t labelWidth = 8;

void padTo(std::string& text, std::size_t from, std::size_t width) {
    if (text.size() < from + width) {
        text.append(from + width - text.size(), ' ');
    }
}

void appendBytes(std::string& text, const std::uint8_t* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        appendHex(text, bytes[i], 2);
    }
}

void appendAddress(std::string& text, std::uint32_t address, const AddressNames& names) {
    const std::string_view name = names.nameAt(address);
    if (name.empty()) {
        appendHex(text, address, 6);
    } else {
        text += name;
    }
}

// `instruction` at `address` as assembly; `baseTarget` the target of a base-relative one where
// B is known.
std::string assembly(const Instruction& instruction, std::uint32_t address,
                     std::optional<std::uint32_t> baseTarget, const AddressNames& names) {
    std::string text;
    if (instruction.format == Format::four) {
        text += '+';
    }
    text += mnemonicOf(instruction.operation);
    std::string operand;
    switch (instruction.format) {
    case Format::one:
        break;
    case Format::two:
        switch (instruction.operation) {
        case Operation::Svc:
            operand = std::to_string(instruction.r1);
            break;
        case Operation::Clear:
        case Operation::Tixr:
            operand = registerName(instruction.r1);
            break;
        case Operation::Shiftl:
        case Operation::Shiftr:
            operand = std::string(registerName(instruction.r1)) + "," +
                      std::to_string(instruction.r2 + 1);
            break;
        default:
            operand = std::string(registerName(instruction.r1)) + "," +
                      std::string(registerName(instruction.r2));
            break;
        }
        break;
    case Format::three:
    case Format::four:
    case Format::sic:
        if (instruction.operation == Operation::Rsub) {
            break;
        }
        if (instruction.addressing == Addressing::immediate) {
            operand += '#';
        } else if (instruction.addressing == Addressing::indirect) {
            operand += '@';
        }
        if (instruction.format == Format::three && instruction.relative == Relative::pc) {
            const auto target = static_cast<std::uint32_t>(
                (address + 3 + static_cast<std::uint32_t>(instruction.signedDisplacement())) &
                wordMask);
            appendAddress(operand, target, names);
        } else if (instruction.format == Format::three && instruction.relative == Relative::base) {
            if (baseTarget) {
                appendAddress(operand, *baseTarget, names);
            } else {
                operand += "B+";
                appendHex(operand, instruction.field, 3);
            }
        } else if (instruction.addressing == Addressing::immediate &&
                   (instruction.format == Format::three ||
                    names.nameAt(instruction.field).empty())) {
            operand += std::to_string(instruction.field); // a number
        } else {
            appendAddress(operand, instruction.field, names);
        }
        if (instruction.indexed) {
            operand += ",X";
        }
        break;
    }
    if (!operand.empty()) {
        padTo(text, 0, mnemonicWidth);
        text += operand;
    }
    return text;
}

char conditionSign(std::uint32_t sw) {
    return sw == conditionLess ? '<' : sw == conditionEqual ? '=' : '>';
}

} // namespace

AddressNames AddressNames::fromTable(const SymbolTable& table) {
    AddressNames names;
    for (const SymbolEntry& entry : table.entries()) {
        if (entry.value < 0 || static_cast<std::uint32_t>(entry.value) > wordMask) {
            continue;
        }
        names.add(static_cast<std::uint32_t>(entry.value), entry.name.view(),
                  table.originOf(entry).header);
    }
    return names;
}

void AddressNames::add(std::uint32_t address, std::string_view name, bool sectionName) {
    while (!name.empty() && name.back() == ' ') {
        name.remove_suffix(1);
    }
    if (name.empty()) {
        return;
    }
    entries_.push_back(Entry{address, sectionName, static_cast<std::uint32_t>(entries_.size()),
                             terminalText(name)});
    sorted_ = false;
}

void AddressNames::sort() const {
    // By address; at one address, a symbol before a section name, then in the order entered.
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        if (a.address != b.address) {
            return a.address < b.address;
        }
        if (a.sectionName != b.sectionName) {
            return !a.sectionName;
        }
        return a.order < b.order;
    });
    sorted_ = true;
}

std::string_view AddressNames::nameAt(std::uint32_t address) const {
    if (!sorted_) {
        sort();
    }
    const auto found = std::lower_bound(
        entries_.begin(), entries_.end(), address,
        [](const Entry& entry, std::uint32_t wanted) { return entry.address < wanted; });
    return found != entries_.end() && found->address == address ? std::string_view(found->name)
                                                                : std::string_view();
}

std::string formatInstruction(const Instruction& instruction, std::uint32_t address,
                              const AddressNames& names) {
    return assembly(instruction, address, std::nullopt, names);
}

std::string formatExecuted(const TraceRecord& record, const AddressNames& names) {
    return assembly(record.instruction, record.address, record.target, names);
}

std::string traceHeading() {
    std::string text = "    STEP  ADDRESS BYTES     INSTRUCTION";
    padTo(text, 0, stepWidth + 2 + 6 + 2 + bytesWidth + 2 + instructionWidth);
    text += "CHANGES";
    return text;
}

std::string formatTraceLine(const TraceRecord& record, const AddressNames& names) {
    std::string text;
    const std::string step = std::to_string(record.step);
    if (step.size() < stepWidth) {
        text.append(stepWidth - step.size(), ' ');
    }
    text += step;
    text += "  ";
    appendHex(text, record.address, 6);
    text += "  ";
    const std::size_t bytesAt = text.size();
    appendBytes(text, record.instruction.bytes.data(), record.instruction.length);
    padTo(text, bytesAt, bytesWidth + 2);
    const std::size_t instructionAt = text.size();
    text += formatExecuted(record, names);
    padTo(text, instructionAt, instructionWidth);
    // What changed: registers, F, the condition code, memory, devices, and a taken jump.
    std::string changes;
    const auto add = [&changes](std::string_view item) {
        if (!changes.empty()) {
            changes += ' ';
        }
        changes += item;
    };
    for (std::size_t i = 0; i < generalRegisters; ++i) {
        if (record.after.word[i] != record.before.word[i]) {
            std::string item(registerName(static_cast<std::uint8_t>(i)));
            item += '=';
            appendHex(item, record.after.word[i], 6);
            add(item);
        }
    }
    if (record.after.f != record.before.f) {
        std::string item = "F=";
        appendHex(item, static_cast<std::uint32_t>(record.after.f >> 24U), 6);
        appendHex(item, static_cast<std::uint32_t>(record.after.f & wordMask), 6);
        add(item);
    }
    if (record.setCondition) {
        add(std::string("CC=") + conditionSign(record.after.sw));
    }
    if (record.storeLength != 0) {
        std::string item = "[";
        appendHex(item, record.storeAddress, 6);
        item += "]=";
        appendBytes(item, record.stored.data(), record.storeLength);
        add(item);
    }
    if (record.deviceUsed) {
        std::string item = record.instruction.operation == Operation::Rd ? "RD " : "WD ";
        appendHex(item, record.device, 2);
        item += ':';
        appendHex(item, record.deviceByte, 2);
        add(item);
    }
    if (record.jumped) {
        std::string item = "PC=";
        appendHex(item, record.effective, 6);
        add(item);
    }
    text += changes;
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

namespace {

void disassemble(std::ostream& out, const MemoryImage& image, std::uint32_t start,
                 std::uint32_t length, const AddressNames& names, const ExecutedMarks* marks) {
    const std::uint64_t end = std::min<std::uint64_t>(
        std::uint64_t{start} + length, std::min<std::uint64_t>(image.bytes.size(), Memory::size));
    std::string line;
    for (std::uint64_t at = start; at < end;) {
        const auto address = static_cast<std::uint32_t>(at);
        line.clear();
        line += marks != nullptr && marks->marked(address) ? "* " : "  ";
        appendHex(line, address, 6);
        line += "  ";
        const std::size_t bytesAt = line.size();
        if (image.states[address] != ByteState::Loaded) {
            // A run of reserved bytes: one line.
            std::uint64_t stop = at;
            while (stop < end &&
                   image.states[static_cast<std::size_t>(stop)] != ByteState::Loaded) {
                ++stop;
            }
            padTo(line, bytesAt, bytesWidth + 2);
            const std::size_t labelAt = line.size();
            line += names.nameAt(address);
            padTo(line, labelAt, labelWidth);
            line += "RESB";
            padTo(line, labelAt + labelWidth, mnemonicWidth);
            line += std::to_string(stop - at);
            out << line << '\n';
            at = stop;
            continue;
        }
        // The loaded bytes from here, at most four, to the section's end.
        std::size_t available = 0;
        while (available < 4 && at + available < end &&
               image.states[static_cast<std::size_t>(at + available)] == ByteState::Loaded) {
            ++available;
        }
        Instruction instruction;
        bool code = decodeInstruction(image.bytes.data() + address, available, instruction) ==
                    DecodeStatus::valid;
        // With marks, an instruction that would cover the start of one the run executed gives
        // way to it: its first byte is shown as data.
        if (code && marks != nullptr) {
            for (std::uint32_t k = 1; k < instruction.length; ++k) {
                if (marks->marked(address + k)) {
                    code = false;
                }
            }
        }
        const std::size_t shown = code ? instruction.length : 1;
        appendBytes(line, image.bytes.data() + address, shown);
        padTo(line, bytesAt, bytesWidth + 2);
        const std::size_t labelAt = line.size();
        line += names.nameAt(address);
        padTo(line, labelAt, labelWidth);
        if (code) {
            line += formatInstruction(instruction, address, names);
        } else {
            line += "BYTE";
            padTo(line, labelAt + labelWidth, mnemonicWidth);
            line += "X'";
            appendHex(line, image.bytes[address], 2);
            line += '\'';
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        out << line << '\n';
        at += shown;
    }
}

} // namespace

void writeDisassembly(std::ostream& out, const MemoryImage& image, std::uint32_t start,
                      std::uint32_t length, const AddressNames& names) {
    disassemble(out, image, start, length, names, nullptr);
}

void writeDisassembly(std::ostream& out, const MemoryImage& image, std::uint32_t start,
                      std::uint32_t length, const AddressNames& names, const ExecutedMarks& marks) {
    disassemble(out, image, start, length, names, &marks);
}

std::string formatRegisters(const Registers& registers) {
    std::string text;
    static constexpr const char* labels[generalRegisters] = {
        "A=", " X=", " L=", " B=", " S=", " T="};
    for (std::size_t i = 0; i < generalRegisters; ++i) {
        text += labels[i];
        appendHex(text, registers.word[i] & wordMask, 6);
    }
    text += " F=";
    appendHex(text, static_cast<std::uint32_t>((registers.f >> 24U) & wordMask), 6);
    appendHex(text, static_cast<std::uint32_t>(registers.f & wordMask), 6);
    text += " PC=";
    appendHex(text, registers.pc & wordMask, 6);
    text += " SW=";
    appendHex(text, registers.sw & wordMask, 6);
    return text;
}

std::string_view describeRunEnd(RunEnd end) {
    switch (end) {
    case RunEnd::returned:
        return "returned to the loader";
    case RunEnd::halted:
        return "halted";
    case RunEnd::stepLimit:
        return "step limit reached";
    case RunEnd::invalidInstruction:
        return "invalid instruction";
    case RunEnd::outsideMemory:
        return "access outside memory";
    case RunEnd::privilegedInstruction:
        return "privileged instruction";
    case RunEnd::divisionByZero:
        return "division by zero";
    case RunEnd::floatOverflow:
        return "floating-point overflow";
    case RunEnd::fixOutOfRange:
        return "FIX out of range";
    case RunEnd::inputAtEnd:
        return "input device at its end";
    case RunEnd::deviceNotGiven:
        return "device not given";
    case RunEnd::deviceMisused:
        return "device used the wrong way";
    }
    return "";
}

} // namespace zendrel
