#include "machine/instruction.hpp"

#include <iterator>

namespace zendrel {

namespace {

struct OperationInfo {
    std::string_view mnemonic;
    std::uint8_t opcode;
    std::uint8_t format; // 1, 2 or 3 (3: formats 3, 4 and the SIC form)
};

// Indexed by Operation.
constexpr OperationInfo operationTable[] = {
    {"", 0x00, 0},      {"ADD", 0x18, 3},    {"ADDF", 0x58, 3},   {"ADDR", 0x90, 2},
    {"AND", 0x40, 3},   {"CLEAR", 0xB4, 2},  {"COMP", 0x28, 3},   {"COMPF", 0x88, 3},
    {"COMPR", 0xA0, 2}, {"DIV", 0x24, 3},    {"DIVF", 0x64, 3},   {"DIVR", 0x9C, 2},
    {"FIX", 0xC4, 1},   {"FLOAT", 0xC0, 1},  {"HIO", 0xF4, 1},    {"J", 0x3C, 3},
    {"JEQ", 0x30, 3},   {"JGT", 0x34, 3},    {"JLT", 0x38, 3},    {"JSUB", 0x48, 3},
    {"LDA", 0x00, 3},   {"LDB", 0x68, 3},    {"LDCH", 0x50, 3},   {"LDF", 0x70, 3},
    {"LDL", 0x08, 3},   {"LDS", 0x6C, 3},    {"LDT", 0x74, 3},    {"LDX", 0x04, 3},
    {"LPS", 0xD0, 3},   {"MUL", 0x20, 3},    {"MULF", 0x60, 3},   {"MULR", 0x98, 2},
    {"NORM", 0xC8, 1},  {"OR", 0x44, 3},     {"RD", 0xD8, 3},     {"RMO", 0xAC, 2},
    {"RSUB", 0x4C, 3},  {"SHIFTL", 0xA4, 2}, {"SHIFTR", 0xA8, 2}, {"SIO", 0xF0, 1},
    {"SSK", 0xEC, 3},   {"STA", 0x0C, 3},    {"STB", 0x78, 3},    {"STCH", 0x54, 3},
    {"STF", 0x80, 3},   {"STI", 0xD4, 3},    {"STL", 0x14, 3},    {"STS", 0x7C, 3},
    {"STSW", 0xE8, 3},  {"STT", 0x84, 3},    {"STX", 0x10, 3},    {"SUB", 0x1C, 3},
    {"SUBF", 0x5C, 3},  {"SUBR", 0x94, 2},   {"SVC", 0xB0, 2},    {"TD", 0xE0, 3},
    {"TIO", 0xF8, 1},   {"TIX", 0x2C, 3},    {"TIXR", 0xB8, 2},   {"WD", 0xDC, 3},
};
static_assert(std::size(operationTable) == static_cast<std::size_t>(Operation::Wd) + 1);

// The operation of each opcode (the byte's top six bits), made from the table.
struct OpcodeMap {
    Operation byOpcode[64]{};
    constexpr OpcodeMap() {
        for (std::size_t i = 1; i < std::size(operationTable); ++i) {
            byOpcode[operationTable[i].opcode >> 2U] = static_cast<Operation>(i);
        }
    }
};
constexpr OpcodeMap opcodeMap;

const OperationInfo& infoOf(Operation operation) {
    return operationTable[static_cast<std::size_t>(operation)];
}

bool isStore(Operation operation) {
    switch (operation) {
    case Operation::Sta:
    case Operation::Stb:
    case Operation::Stch:
    case Operation::Stf:
    case Operation::Sti:
    case Operation::Stl:
    case Operation::Sts:
    case Operation::Stsw:
    case Operation::Stt:
    case Operation::Stx:
        return true;
    default:
        return false;
    }
}

bool isFloatMemory(Operation operation) {
    switch (operation) {
    case Operation::Addf:
    case Operation::Subf:
    case Operation::Mulf:
    case Operation::Divf:
    case Operation::Compf:
    case Operation::Ldf:
    case Operation::Stf:
        return true;
    default:
        return false;
    }
}

// Whether format 2's register bytes suit `operation`.
bool validRegisters(Operation operation, std::uint8_t r1, std::uint8_t r2) {
    switch (operation) {
    case Operation::Svc:
        return true; // its operand is a number; the instruction fails as privileged anyway
    case Operation::Clear:
    case Operation::Tixr:
        return r1 < generalRegisters && r2 == 0;
    case Operation::Shiftl:
    case Operation::Shiftr:
        return r1 < generalRegisters; // r2 is the count less one
    default:
        return r1 < generalRegisters && r2 < generalRegisters;
    }
}

} // namespace

std::string_view mnemonicOf(Operation operation) {
    return infoOf(operation).mnemonic;
}

std::uint8_t opcodeOf(Operation operation) {
    return infoOf(operation).opcode;
}

std::string_view registerName(std::uint8_t number) {
    static constexpr std::string_view names[generalRegisters] = {"A", "X", "L", "B", "S", "T"};
    return number < generalRegisters ? names[number] : std::string_view("?");
}

bool isPrivileged(Operation operation) {
    switch (operation) {
    case Operation::Sio:
    case Operation::Hio:
    case Operation::Tio:
    case Operation::Lps:
    case Operation::Ssk:
    case Operation::Sti:
    case Operation::Svc:
        return true;
    default:
        return false;
    }
}

DecodeStatus decodeInstruction(const std::uint8_t* bytes, std::size_t available,
                               Instruction& instruction) {
    instruction = Instruction{};
    const std::uint8_t first = bytes[0];
    const auto keep = [&](std::size_t length) {
        instruction.length = static_cast<std::uint8_t>(length);
        for (std::size_t i = 0; i < length && i < available; ++i) {
            instruction.bytes[i] = bytes[i];
        }
    };
    const Operation operation = opcodeMap.byOpcode[first >> 2U];
    if (operation == Operation::Invalid) {
        keep(1);
        return DecodeStatus::invalid;
    }
    const Operation named = operation;
    const OperationInfo& info = infoOf(named);
    if (info.format == 1 || info.format == 2) {
        if (first != info.opcode) {
            keep(1);
            return DecodeStatus::invalid;
        }
        if (info.format == 1) {
            keep(1);
            instruction.operation = named;
            instruction.format = Format::one;
            return DecodeStatus::valid;
        }
        keep(2);
        if (available < 2) {
            return DecodeStatus::truncated;
        }
        const auto r1 = static_cast<std::uint8_t>(bytes[1] >> 4U);
        const auto r2 = static_cast<std::uint8_t>(bytes[1] & 0x0FU);
        if (!validRegisters(named, r1, r2)) {
            return DecodeStatus::invalid;
        }
        instruction.operation = named;
        instruction.format = Format::two;
        instruction.r1 = r1;
        instruction.r2 = r2;
        return DecodeStatus::valid;
    }
    if (available < 2) {
        keep(3);
        return DecodeStatus::truncated;
    }
    const unsigned ni = first & 3U;
    const std::uint8_t flags = bytes[1];
    const bool extended = ni != 0 && (flags & 0x10U) != 0;
    keep(extended ? 4 : 3);
    if (available < instruction.length) {
        return DecodeStatus::truncated;
    }
    instruction.operation = named;
    if (ni == 0) {
        instruction.format = Format::sic;
        instruction.indexed = (flags & 0x80U) != 0;
        instruction.field = ((flags & 0x7FU) << 8U) | bytes[2];
    } else {
        instruction.addressing = ni == 3   ? Addressing::simple
                                 : ni == 1 ? Addressing::immediate
                                           : Addressing::indirect;
        instruction.indexed = (flags & 0x80U) != 0;
        const bool base = (flags & 0x40U) != 0;
        const bool pc = (flags & 0x20U) != 0;
        bool valid = !(base && pc);
        if (extended) {
            instruction.format = Format::four;
            instruction.field = ((flags & 0x0FU) << 16U) | (bytes[2] << 8U) | bytes[3];
            valid = valid && !base && !pc;
        } else {
            instruction.format = Format::three;
            instruction.field = ((flags & 0x0FU) << 8U) | bytes[2];
            instruction.relative = pc ? Relative::pc : base ? Relative::base : Relative::direct;
        }
        if (instruction.indexed && instruction.addressing != Addressing::simple) {
            valid = false;
        }
        if (instruction.addressing == Addressing::immediate &&
            (isStore(named) || isFloatMemory(named))) {
            valid = false;
        }
        if (!valid) {
            instruction.operation = Operation::Invalid;
            return DecodeStatus::invalid;
        }
    }
    return DecodeStatus::valid;
}

} // namespace zendrel
