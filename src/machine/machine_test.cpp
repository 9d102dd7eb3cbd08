#include "hex_bytes.hpp"
#include "machine/machine.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zendrel {
namespace {

constexpr std::uint32_t origin = 0x1000; // where each test's code begins

// Registers from "A=000005 X=000001 F=402800000000 PC=001000 SW=000040", on top of `base`.
Registers withRegisters(Registers base, const std::string& text) {
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        const auto equals = token.find('=');
        const std::string name = token.substr(0, equals);
        const std::uint64_t value = std::stoull(token.substr(equals + 1), nullptr, 16);
        static const std::map<std::string, std::uint8_t> numbers = {
            {"A", registerA}, {"X", registerX}, {"L", registerL},
            {"B", registerB}, {"S", registerS}, {"T", registerT}};
        if (name == "F") {
            base.f = value;
        } else if (name == "PC") {
            base.pc = static_cast<std::uint32_t>(value);
        } else if (name == "SW") {
            base.sw = static_cast<std::uint32_t>(value);
        } else {
            base.word.at(numbers.at(name)) = static_cast<std::uint32_t>(value);
        }
    }
    return base;
}

// Memory bytes from "001100:000005 002000:41": each an address and the bytes from there.
void storeBytes(Memory& memory, const std::string& text) {
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        const auto colon = token.find(':');
        auto address = static_cast<std::uint32_t>(std::stoul(token.substr(0, colon), nullptr, 16));
        for (const std::uint8_t byte : hexBytes(token.substr(colon + 1))) {
            memory[address++] = byte;
        }
    }
}

// Devices held in memory: input devices with their bytes, output devices collecting theirs.
class TestDevices final : public Devices {
  public:
    std::map<std::uint8_t, std::string> input;
    std::map<std::uint8_t, std::string> output;
    std::map<std::uint8_t, std::size_t> position;

    [[nodiscard]] DeviceKind kindOf(std::uint8_t device) const override {
        return input.contains(device)    ? DeviceKind::input
               : output.contains(device) ? DeviceKind::output
                                         : DeviceKind::none;
    }
    [[nodiscard]] bool atEnd(std::uint8_t device) override {
        return position[device] >= input.at(device).size();
    }
    std::uint8_t read(std::uint8_t device) override {
        return static_cast<std::uint8_t>(input.at(device).at(position[device]++));
    }
    void write(std::uint8_t device, std::uint8_t byte) override {
        output.at(device) += static_cast<char>(byte);
    }
};

// A machine with `code` at `at` and `data` (storeBytes' form) in memory, its registers the start
// ones changed by `registers`, PC at the code.
Machine machineWith(const std::string& code, const std::string& registers = "",
                    const std::string& data = "", std::uint32_t at = origin) {
    Machine machine;
    storeBytes(machine.memory, data);
    std::uint32_t address = at;
    for (const std::uint8_t byte : hexBytes(code)) {
        machine.memory[address++] = byte;
    }
    machine.registers = withRegisters(machine.registers, registers);
    machine.registers.pc = at;
    return machine;
}

std::string registersText(const Registers& r) {
    std::ostringstream out;
    out << std::hex << std::uppercase;
    for (std::size_t i = 0; i < generalRegisters; ++i) {
        out << registerName(static_cast<std::uint8_t>(i)) << '=' << r.word[i] << ' ';
    }
    out << "F=" << r.f << " PC=" << r.pc << " SW=" << r.sw;
    return out.str();
}

// One instruction executed from 001000: the registers and memory before, what they are after.
struct InstructionCase {
    const char* name;
    const char* code;
    const char* before; // registers
    const char* data;   // memory before
    const char* after;  // registers changed (PC: the next instruction unless given)
    const char* stored; // memory changed
};

const InstructionCase instructionCases[] = {
    // Addressing, on LDA (00).
    {"LDA PC-relative forward", "03 20FD", "", "001100:000005", "A=000005", ""},
    {"LDA PC-relative backward (signed displacement)", "03 2EFD", "", "000F00:123456", "A=123456",
     ""},
    {"LDA PC-relative, largest forward", "03 27FF", "", "001802:00000A", "A=00000A", ""},
    {"LDA base-relative (unsigned displacement)", "03 4800", "B=002000", "002800:00ABCD",
     "A=00ABCD", ""},
    {"LDA base-relative wraps at 2^24", "03 4001", "B=FFFFFF", "000000:000042", "A=000042", ""},
    {"LDA direct", "03 0030", "", "000030:000777", "A=000777", ""},
    {"LDA indexed, PC-relative", "03 A0FD", "X=000003", "001103:000009", "A=000009", ""},
    {"LDA indexed, X unsigned and wrapping", "03 A0FD", "X=FFFFFF", "0010FF:000004", "A=000004",
     ""},
    {"LDA indexed, base-relative", "03 C010", "X=000002 B=003000", "003012:000011", "A=000011", ""},
    {"LDA SIC form", "00 1100", "", "001100:000013", "A=000013", ""},
    {"LDA SIC form: bits 6 to 4 are address bits", "00 3100", "", "003100:000014", "A=000014", ""},
    {"LDA SIC form, largest address", "00 7FFD", "", "007FFD:000015", "A=000015", ""},
    {"LDA SIC form, indexed", "00 9100", "X=000006", "001106:000016", "A=000016", ""},
    {"LDA immediate", "01 0005", "", "", "A=000005", ""},
    {"LDA immediate, PC-relative", "01 20FD", "", "", "A=001100", ""},
    {"LDA immediate, negative PC-relative", "01 2FFD", "", "", "A=001000", ""},
    {"LDA indirect", "02 20FD", "", "001100:001200 001200:000777", "A=000777", ""},
    {"LDA format 4", "03 102000", "", "002000:000101", "A=000101", ""},
    {"LDA format 4, indexed", "03 902000", "X=000005", "002005:000102", "A=000102", ""},
    {"LDA format 4, immediate", "01 1FFFFF", "", "", "A=0FFFFF PC=001004", ""},
    {"LDA format 4, indirect", "02 102000", "", "002000:003000 003000:000103", "A=000103", ""},
    // Integer arithmetic: 24-bit two's complement.
    {"ADD", "1B 20FD", "A=000005", "001100:000003", "A=000008", ""},
    {"ADD wraps", "19 0001", "A=FFFFFF", "", "A=000000", ""},
    {"SUB", "1D 0003", "A=000001", "", "A=FFFFFE", ""},
    {"MUL signed", "21 0003", "A=FFFFFE", "", "A=FFFFFA", ""},
    {"MUL wraps", "21 0010", "A=100000", "", "A=000000", ""},
    {"DIV truncates toward zero", "25 0002", "A=FFFFF9", "", "A=FFFFFD", ""},
    {"DIV by a negative word", "27 20FD", "A=000007", "001100:FFFFFE", "A=FFFFFD", ""},
    {"DIV of the smallest by -1 wraps", "27 20FD", "A=800000", "001100:FFFFFF", "A=800000", ""},
    {"AND", "41 00F0", "A=1234FF", "", "A=0000F0", ""},
    {"OR", "45 000F", "A=1234F0", "", "A=1234FF", ""},
    {"COMP less", "29 0005", "A=000003 SW=000080", "", "SW=000040", ""},
    {"COMP equal", "29 0005", "A=000005 SW=000040", "", "SW=000000", ""},
    {"COMP greater", "29 0005", "A=000006", "", "SW=000080", ""},
    {"COMP signed: -1 below 5", "29 0005", "A=FFFFFF", "", "SW=000040", ""},
    {"COMP signed: 5 above a word of -1", "2B 20FD", "A=000005", "001100:FFFFFF", "SW=000080", ""},
    {"TIX compares after the increment", "2D 0005", "X=000004", "", "X=000005 SW=000000", ""},
    {"TIX, less", "2D 0005", "X=000002", "", "X=000003 SW=000040", ""},
    {"TIX wraps X", "2D 0000", "X=FFFFFF", "", "X=000000 SW=000000", ""},
    // Loads and stores.
    {"LDX", "05 0007", "", "", "X=000007", ""},
    {"LDL", "09 0007", "", "", "L=000007", ""},
    {"LDB", "69 0007", "", "", "B=000007", ""},
    {"LDS", "6D 0007", "", "", "S=000007", ""},
    {"LDT", "75 0007", "", "", "T=000007", ""},
    {"LDCH changes only A's rightmost byte", "53 20FD", "A=123456", "001100:41FF", "A=123441", ""},
    {"LDCH immediate takes the target's rightmost byte", "51 0341", "A=123456", "", "A=123441", ""},
    {"STA", "0F 20FD", "A=ABCDEF", "", "", "001100:ABCDEF"},
    {"STA indexed", "0F A0FD", "A=ABCDEF X=000010", "", "", "001110:ABCDEF"},
    {"STA indirect", "0E 20FD", "A=ABCDEF", "001100:002000", "", "002000:ABCDEF"},
    {"STX", "13 20FD", "X=000102", "", "", "001100:000102"},
    {"STL", "17 20FD", "", "", "", "001100:FFFFFF"},
    {"STB", "7B 20FD", "B=000103", "", "", "001100:000103"},
    {"STS", "7F 20FD", "S=000104", "", "", "001100:000104"},
    {"STT", "87 20FD", "T=000105", "", "", "001100:000105"},
    {"STSW", "EB 20FD", "SW=000080", "", "", "001100:000080"},
    {"STCH stores A's rightmost byte alone", "57 20FD", "A=123456", "001100:AABBCC", "",
     "001100:56BBCC"},
    {"STF", "83 20FD", "F=123456789ABC", "", "", "001100:123456789ABC"},
    {"LDF", "73 20FD", "", "001100:402800000000", "F=402800000000", ""},
    // Format 2: r2 takes the result.
    {"ADDR", "90 40", "A=000010 S=000003", "", "A=000013 PC=001002", ""},
    {"SUBR: r2 - r1", "94 40", "A=000010 S=000003", "", "A=00000D PC=001002", ""},
    {"MULR", "98 45", "S=000003 T=FFFFFE", "", "T=FFFFFA PC=001002", ""},
    {"DIVR: r2 / r1, toward zero", "9C 40", "A=FFFFF9 S=000002", "", "A=FFFFFD PC=001002", ""},
    {"RMO: r2 <- r1", "AC 04", "A=000009", "", "S=000009 PC=001002", ""},
    {"COMPR: r1 with r2", "A0 04", "A=000001 S=000002", "", "SW=000040 PC=001002", ""},
    {"COMPR signed", "A0 04", "A=000001 S=FFFFFF", "", "SW=000080 PC=001002", ""},
    {"CLEAR", "B4 10", "X=123456", "", "X=000000 PC=001002", ""},
    {"TIXR", "B8 40", "X=000004 S=000005", "", "X=000005 SW=000000 PC=001002", ""},
    {"TIXR X with itself", "B8 10", "X=000004", "", "X=000005 SW=000000 PC=001002", ""},
    {"SHIFTL is circular", "A4 03", "A=812345", "", "A=123458 PC=001002", ""},
    {"SHIFTL by 16", "A4 0F", "A=123456", "", "A=561234 PC=001002", ""},
    {"SHIFTL by 1", "A4 50", "T=800001", "", "T=000003 PC=001002", ""},
    {"SHIFTR fills with the sign bit", "A8 03", "A=812345", "", "A=F81234 PC=001002", ""},
    {"SHIFTR of a positive value", "A8 03", "A=412345", "", "A=041234 PC=001002", ""},
    // Jumps.
    {"J", "3F 20FD", "", "", "PC=001100", ""},
    {"J immediate goes to the target", "3D 20FD", "", "", "PC=001100", ""},
    {"J indirect", "3E 20FD", "", "001100:001500", "PC=001500", ""},
    {"J format 4", "3F 102000", "", "", "PC=002000", ""},
    {"J SIC form", "3C 2000", "", "", "PC=002000", ""},
    {"J indexed", "3F A0FD", "X=000003", "", "PC=001103", ""},
    {"JEQ taken", "33 20FD", "SW=000000", "", "PC=001100", ""},
    {"JEQ not taken", "33 20FD", "SW=000040", "", "", ""},
    {"JGT taken", "37 20FD", "SW=000080", "", "PC=001100", ""},
    {"JGT not taken", "37 20FD", "SW=000000", "", "", ""},
    {"JLT taken", "3B 20FD", "SW=000040", "", "PC=001100", ""},
    {"JLT not taken", "3B 20FD", "SW=000080", "", "", ""},
    {"JLT not taken on =", "3B 20FD", "SW=000000", "", "", ""},
    {"JGT not taken on <", "37 20FD", "SW=000040", "", "", ""},
    {"JEQ not taken on >", "33 20FD", "SW=000080", "", "", ""},
    {"JEQ not taken reads no memory", "32 1FFFFF", "SW=000040", "", "PC=001004", ""},
    {"JSUB sets L", "4B 20FD", "", "", "L=001003 PC=001100", ""},
    {"JSUB format 4 sets L past it", "4B 102000", "", "", "L=001004 PC=002000", ""},
    {"JSUB indirect", "4A 20FD", "", "001100:003000", "L=001003 PC=003000", ""},
    {"RSUB", "4F 0000", "L=001234", "", "PC=001234", ""},
    {"A jump outside memory fails only at the next fetch", "3E 20FD", "", "001100:100000",
     "PC=100000", ""},
    // The floating-point instructions: F is the first operand, memory the second.
    {"ADDF", "5B 20FD", "F=402800000000", "001100:400800000000", "F=402A00000000", ""},
    {"SUBF: F - m", "5F 20FD", "F=402800000000", "001100:400800000000", "F=401C00000000", ""},
    {"MULF", "63 20FD", "F=402800000000", "001100:400800000000", "F=401800000000", ""},
    {"DIVF: F / m", "67 20FD", "F=402800000000", "001100:400800000000", "F=403800000000", ""},
    {"COMPF", "8B 20FD", "F=400800000000", "001100:402800000000", "SW=000040", ""},
    {"FLOAT", "C0", "A=000003", "", "F=402C00000000 PC=001001", ""},
    {"FLOAT of a negative A", "C0", "A=FFFFFD", "", "F=C02C00000000 PC=001001", ""},
    {"FIX truncates", "C4", "F=402A00000000", "", "A=000002 PC=001001", ""},
    {"NORM", "C8", "F=402400000000", "", "F=401800000000 PC=001001", ""},
};

void PrintTo(const InstructionCase& row, std::ostream* out) {
    *out << row.name;
}

class InstructionTable : public testing::TestWithParam<InstructionCase> {};

TEST_P(InstructionTable, ExecutesOneInstruction) {
    const InstructionCase& row = GetParam();
    Machine machine = machineWith(row.code, row.before, row.data);
    const std::size_t length = hexBytes(row.code).size();
    Registers expected = machine.registers;
    expected.pc = origin + static_cast<std::uint32_t>(length);
    expected = withRegisters(expected, row.after);
    Memory expectedMemory;
    std::copy_n(machine.memory.data(), Memory::size, expectedMemory.data());
    storeBytes(expectedMemory, row.stored);

    TestDevices devices;
    const RunOutcome outcome = run(machine, devices, 1);

    EXPECT_EQ(outcome.end, RunEnd::stepLimit);
    EXPECT_EQ(outcome.executed, 1U);
    EXPECT_EQ(outcome.step, 2U);
    EXPECT_EQ(registersText(outcome.registers), registersText(expected));
    EXPECT_EQ(registersText(machine.registers), registersText(expected));
    EXPECT_EQ(outcome.address, expected.pc);
    for (std::uint32_t address = 0; address < Memory::size; ++address) {
        if (machine.memory[address] != expectedMemory[address]) {
            ADD_FAILURE() << "memory at " << std::hex << address << " holds "
                          << int{machine.memory[address]} << ", not "
                          << int{expectedMemory[address]};
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Machine, InstructionTable, testing::ValuesIn(instructionCases),
                         [](const testing::TestParamInfo<InstructionCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c != '\0'; ++c) {
                                 name +=
                                     std::isalnum(static_cast<unsigned char>(*c)) != 0 ? *c : '_';
                             }
                             return name + "_" + std::to_string(info.index);
                         });

// A run that fails at its first instruction, which changes nothing.
struct FailureCase {
    const char* name;
    const char* code;
    const char* before;
    const char* data;
    RunEnd end;
    std::uint32_t faultAddress; // outsideMemory
    std::uint8_t length;        // the bytes the outcome shows
    std::uint32_t at = origin;
    std::uint8_t device = 0; // the device of a device's failure
};

const FailureCase failureCases[] = {
    // Bytes that begin no valid instruction.
    {"no operation", "FF 0000", "", "", RunEnd::invalidInstruction, 0, 1},
    {"format 1 with other low bits", "C5", "", "", RunEnd::invalidInstruction, 0, 1},
    {"format 2 with other low bits", "91 40", "", "", RunEnd::invalidInstruction, 0, 1},
    {"format 2 register F", "90 06", "", "", RunEnd::invalidInstruction, 0, 2},
    {"format 2 register PC", "90 80", "", "", RunEnd::invalidInstruction, 0, 2},
    {"format 2 register SW", "90 09", "", "", RunEnd::invalidInstruction, 0, 2},
    {"format 2 register 7", "AC 70", "", "", RunEnd::invalidInstruction, 0, 2},
    {"CLEAR with r2", "B4 11", "", "", RunEnd::invalidInstruction, 0, 2},
    {"TIXR with r2", "B8 41", "", "", RunEnd::invalidInstruction, 0, 2},
    {"SHIFTL of F", "A4 60", "", "", RunEnd::invalidInstruction, 0, 2},
    {"b and p both set", "03 6000", "", "", RunEnd::invalidInstruction, 0, 3},
    {"format 4 with p", "03 300000", "", "", RunEnd::invalidInstruction, 0, 4},
    {"format 4 with b", "03 500000", "", "", RunEnd::invalidInstruction, 0, 4},
    {"indexed immediate", "01 8000", "", "", RunEnd::invalidInstruction, 0, 3},
    {"indexed indirect", "02 8000", "", "", RunEnd::invalidInstruction, 0, 3},
    {"STA immediate", "0D 0000", "", "", RunEnd::invalidInstruction, 0, 3},
    {"STX immediate, format 4", "11 100000", "", "", RunEnd::invalidInstruction, 0, 4},
    {"STCH immediate", "55 0000", "", "", RunEnd::invalidInstruction, 0, 3},
    {"STSW immediate", "E9 0000", "", "", RunEnd::invalidInstruction, 0, 3},
    {"STF immediate", "81 0000", "", "", RunEnd::invalidInstruction, 0, 3},
    {"LDF immediate", "71 0000", "", "", RunEnd::invalidInstruction, 0, 3},
    {"ADDF immediate", "59 0000", "", "", RunEnd::invalidInstruction, 0, 3},
    {"COMPF immediate", "89 0000", "", "", RunEnd::invalidInstruction, 0, 3},
    // Privileged instructions.
    {"SIO", "F0", "", "", RunEnd::privilegedInstruction, 0, 1},
    {"HIO", "F4", "", "", RunEnd::privilegedInstruction, 0, 1},
    {"TIO", "F8", "", "", RunEnd::privilegedInstruction, 0, 1},
    {"LPS", "D3 20FD", "", "", RunEnd::privilegedInstruction, 0, 3},
    {"SSK", "EF 20FD", "", "", RunEnd::privilegedInstruction, 0, 3},
    {"STI", "D7 20FD", "", "", RunEnd::privilegedInstruction, 0, 3},
    {"SVC", "B0 70", "", "", RunEnd::privilegedInstruction, 0, 2},
    // Division by zero.
    {"DIV", "25 0000", "A=000005", "", RunEnd::divisionByZero, 0, 3},
    {"DIVR", "9C 40", "A=000005", "", RunEnd::divisionByZero, 0, 2},
    {"DIVF", "67 20FD", "F=402800000000", "001100:000000000000", RunEnd::divisionByZero, 0, 3},
    // Floating-point results that do not fit.
    {"MULF overflow", "63 20FD", "F=7FF800000000", "001100:7FF800000000", RunEnd::floatOverflow, 0,
     3},
    {"FIX of 2^24", "C4", "F=419800000000", "", RunEnd::fixOutOfRange, 0, 1},
    // Accesses outside memory.
    {"a word past FFFFF", "03 1FFFFE", "", "", RunEnd::outsideMemory, 0x100000, 4},
    {"a word at 100000 through B", "03 4001", "B=0FFFFF", "", RunEnd::outsideMemory, 0x100000, 3},
    {"a word far outside", "03 4000", "B=800000", "", RunEnd::outsideMemory, 0x800000, 3},
    {"a store past FFFFF", "0F 1FFFFE", "A=123456", "", RunEnd::outsideMemory, 0x100000, 4},
    {"STF past FFFFF", "83 1FFFFC", "", "", RunEnd::outsideMemory, 0x100000, 4},
    {"LDF past FFFFF", "73 1FFFFC", "", "", RunEnd::outsideMemory, 0x100000, 4},
    {"STCH outside", "57 4000", "B=100000", "", RunEnd::outsideMemory, 0x100000, 3},
    {"an indirect word outside", "02 4000", "B=100000", "", RunEnd::outsideMemory, 0x100000, 3},
    {"a taken jump's indirect word outside", "32 1FFFFF", "SW=000000", "", RunEnd::outsideMemory,
     0x100000, 4},
    {"JSUB through a word outside sets no L", "4A 4000", "B=100000", "", RunEnd::outsideMemory,
     0x100000, 3},
    {"a format 3 fetch at FFFFE", "03 20", "", "", RunEnd::outsideMemory, 0x100000, 2, 0xFFFFE},
    {"a format 3 fetch at FFFFF", "03", "", "", RunEnd::outsideMemory, 0x100000, 1, 0xFFFFF},
    {"a format 4 fetch at FFFFD", "03 1000", "", "", RunEnd::outsideMemory, 0x100000, 3, 0xFFFFD},
    {"a format 2 fetch at FFFFF", "90", "", "", RunEnd::outsideMemory, 0x100000, 1, 0xFFFFF},
    // Devices.
    {"RD of no device", "DB 20FD", "", "001100:07", RunEnd::deviceNotGiven, 0, 3, origin, 0x07},
    {"WD of no device", "DD 0007", "", "", RunEnd::deviceNotGiven, 0, 3, origin, 0x07},
    {"TD of no device", "E1 0107", "", "", RunEnd::deviceNotGiven, 0, 3, origin, 0x07},
    {"RD of an output device", "D9 00F1", "", "", RunEnd::deviceMisused, 0, 3, origin, 0xF1},
    {"WD of an input device", "DD 00F2", "", "", RunEnd::deviceMisused, 0, 3, origin, 0xF2},
    {"RD of an input device at its end", "D9 00F3", "", "", RunEnd::inputAtEnd, 0, 3, origin, 0xF3},
};

void PrintTo(const FailureCase& row, std::ostream* out) {
    *out << row.name;
}

class FailureTable : public testing::TestWithParam<FailureCase> {};

TEST_P(FailureTable, FailsAndChangesNothing) {
    const FailureCase& row = GetParam();
    Machine machine = machineWith(row.code, row.before, row.data, row.at);
    const Registers before = machine.registers;
    Memory memoryBefore;
    std::copy_n(machine.memory.data(), Memory::size, memoryBefore.data());
    TestDevices devices;
    devices.output[0xF1];
    devices.input[0xF2] = "x";
    devices.input[0xF3] = "";

    const RunOutcome outcome = run(machine, devices, 10);

    EXPECT_EQ(outcome.end, row.end);
    EXPECT_EQ(outcome.step, 1U);
    EXPECT_EQ(outcome.executed, 0U);
    EXPECT_EQ(outcome.address, row.at);
    EXPECT_EQ(registersText(outcome.registers), registersText(before));
    EXPECT_EQ(registersText(machine.registers), registersText(before));
    EXPECT_EQ(outcome.faultAddress, row.faultAddress);
    EXPECT_EQ(outcome.device, row.device);
    ASSERT_EQ(outcome.length, row.length);
    const std::vector<std::uint8_t> code = hexBytes(row.code);
    for (std::size_t i = 0; i < outcome.length; ++i) {
        EXPECT_EQ(outcome.bytes[i], code[i]);
    }
    EXPECT_EQ(std::memcmp(machine.memory.data(), memoryBefore.data(), Memory::size), 0);
    EXPECT_TRUE(devices.output[0xF1].empty());
    EXPECT_EQ(devices.position[0xF2], 0U);
}

INSTANTIATE_TEST_SUITE_P(Machine, FailureTable, testing::ValuesIn(failureCases),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c != '\0'; ++c) {
                                 name +=
                                     std::isalnum(static_cast<unsigned char>(*c)) != 0 ? *c : '_';
                             }
                             return name + "_" + std::to_string(info.index);
                         });

TEST(MachineRun, StartsWithTheLoaderReturnAddressInL) {
    const Machine machine;
    EXPECT_EQ(registersText(machine.registers), "A=0 X=0 L=FFFFFF B=0 S=0 T=0 F=0 PC=0 SW=0");
}

TEST(MachineRun, EndsOnAJumpToFFFFFF) {
    struct Case {
        const char* name;
        const char* code;
        const char* before;
        const char* data;
        const char* after;
    };
    const Case cases[] = {
        {"RSUB from the main program", "4F 0000", "", "", ""},
        {"J @RETADR holding it", "3E 20FD", "", "001100:FFFFFF", ""},
        {"JSUB to it sets L first", "4A 20FD", "", "001100:FFFFFF", "L=001003"},
        {"a conditional jump taken", "32 20FD", "", "001100:FFFFFF", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine = machineWith(c.code, c.before, c.data);
        const Registers expected = withRegisters(machine.registers, c.after);
        NoDevices devices;
        const RunOutcome outcome = run(machine, devices, 10);
        EXPECT_EQ(outcome.end, RunEnd::returned);
        EXPECT_EQ(outcome.step, 1U);
        EXPECT_EQ(outcome.executed, 1U);
        EXPECT_EQ(outcome.address, origin);
        EXPECT_EQ(registersText(outcome.registers), registersText(expected));
        EXPECT_EQ(outcome.length, 3);
    }
}

TEST(MachineRun, HaltsOnAJToItsOwnAddressOnly) {
    struct Case {
        const char* name;
        const char* code;
        const char* data;
        RunEnd end;
    };
    const Case cases[] = {
        {"J * PC-relative", "3F 2FFD", "", RunEnd::halted},
        {"J * format 4", "3F 101000", "", RunEnd::halted},
        {"J * SIC form", "3C 1000", "", RunEnd::halted},
        {"J * immediate", "3D 2FFD", "", RunEnd::halted},
        {"J @ to itself", "3E 20FD", "001100:001000", RunEnd::halted},
        {"JEQ * is no halt", "33 2FFD", "", RunEnd::stepLimit},
        {"JSUB * is no halt", "4B 2FFD", "", RunEnd::stepLimit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine = machineWith(c.code, "", c.data);
        NoDevices devices;
        const RunOutcome outcome = run(machine, devices, 5);
        EXPECT_EQ(outcome.end, c.end);
        EXPECT_EQ(outcome.address, origin);
        EXPECT_EQ(outcome.registers.pc, origin);
        if (c.end == RunEnd::halted) {
            EXPECT_EQ(outcome.step, 1U);
            EXPECT_EQ(outcome.executed, 1U);
        } else {
            EXPECT_EQ(outcome.step, 6U);
            EXPECT_EQ(outcome.executed, 5U);
        }
    }
}

TEST(MachineRun, StepLimitRunsNAndNamesTheNext) {
    // 001000 LDA #1; 001003 ADD #1; 001006 J 001003
    for (const std::uint64_t limit : {1U, 2U, 3U, 1000U, 65536U, 65537U, 200001U}) {
        SCOPED_TRACE(limit);
        Machine machine = machineWith("010001 190001 3F2FFA");
        NoDevices devices;
        const RunOutcome outcome = run(machine, devices, limit);
        EXPECT_EQ(outcome.end, RunEnd::stepLimit);
        EXPECT_EQ(outcome.step, limit + 1);
        EXPECT_EQ(outcome.executed, limit);
        // After LDA: one ADD for every two steps after the first.
        const std::uint64_t adds = limit / 2;
        EXPECT_EQ(outcome.registers.a(), 1 + adds);
        const std::uint32_t next = limit == 1 ? 0x1003U : limit % 2 == 0 ? 0x1006U : 0x1003U;
        EXPECT_EQ(outcome.address, next);
        EXPECT_EQ(outcome.registers.pc, next);
        ASSERT_EQ(outcome.length, 3);
        EXPECT_EQ(outcome.bytes[0], next == 0x1003 ? 0x19 : 0x3F);
    }
}

TEST(MachineRun, AJumpOutsideMemoryFailsAtTheNextFetch) {
    Machine machine = machineWith("3E 20FD", "", "001100:200000");
    NoDevices devices;
    const RunOutcome outcome = run(machine, devices, 10);
    EXPECT_EQ(outcome.end, RunEnd::outsideMemory);
    EXPECT_EQ(outcome.step, 2U);
    EXPECT_EQ(outcome.executed, 1U);
    EXPECT_EQ(outcome.address, 0x200000U);
    EXPECT_EQ(outcome.faultAddress, 0x200000U);
    EXPECT_EQ(outcome.length, 0);
}

TEST(MachineRun, DevicesReadWriteAndTest) {
    // TD #F1 (an input with a byte), RD #F1, WD #05, TD #F1 (now at its end), RSUB.
    Machine machine = machineWith("E1 00F1 D9 00F1 DD 0005 E1 00F1 4F 0000", "A=123400");
    TestDevices devices;
    devices.input[0xF1] = "A";
    devices.output[0x05];
    struct Sink final : TraceSink {
        std::vector<TraceRecord> records;
        void record(const TraceRecord& record) override { records.push_back(record); }
    } sink;
    const RunOutcome outcome = runTraced(machine, devices, 100, sink);
    EXPECT_EQ(outcome.end, RunEnd::returned);
    EXPECT_EQ(outcome.registers.a(), 0x123441U);
    EXPECT_EQ(devices.output[0x05], "A");
    ASSERT_EQ(sink.records.size(), 5U);
    EXPECT_EQ(sink.records[0].after.sw, conditionLess);
    EXPECT_TRUE(sink.records[0].setCondition);
    EXPECT_TRUE(sink.records[1].deviceUsed);
    EXPECT_EQ(sink.records[1].deviceByte, 'A');
    EXPECT_EQ(sink.records[2].deviceByte, 'A');
    EXPECT_EQ(sink.records[3].after.sw, conditionEqual);
    // TD of an output device answers ready.
    Machine output = machineWith("E1 0005");
    EXPECT_EQ(run(output, devices, 1).registers.sw, conditionLess);
}

TEST(MachineRun, TraceHasALineForEachExecutedInstructionAndNoneForOneThatFails) {
    struct Sink final : TraceSink {
        std::vector<TraceRecord> records;
        void record(const TraceRecord& record) override { records.push_back(record); }
    };
    {
        // LDA #5, STA 001100, then FF: two records, the failure none.
        Machine machine = machineWith("010005 0F20FA FF");
        Sink sink;
        NoDevices devices;
        const RunOutcome outcome = runTraced(machine, devices, 100, sink);
        EXPECT_EQ(outcome.end, RunEnd::invalidInstruction);
        EXPECT_EQ(outcome.step, 3U);
        ASSERT_EQ(sink.records.size(), 2U);
        EXPECT_EQ(sink.records[0].step, 1U);
        EXPECT_EQ(sink.records[0].address, origin);
        EXPECT_EQ(sink.records[0].after.a(), 5U);
        EXPECT_EQ(sink.records[0].after.pc, origin + 3);
        EXPECT_EQ(sink.records[0].storeLength, 0);
        EXPECT_EQ(sink.records[1].step, 2U);
        EXPECT_EQ(sink.records[1].storeAddress, 0x1100U);
        EXPECT_EQ(sink.records[1].storeLength, 3);
        EXPECT_EQ(sink.records[1].stored[2], 5);
        EXPECT_EQ(sink.records[1].instruction.operation, Operation::Sta);
    }
    {
        // The instruction that ends the run has its record.
        Machine machine = machineWith("4F0000");
        Sink sink;
        NoDevices devices;
        EXPECT_EQ(runTraced(machine, devices, 100, sink).end, RunEnd::returned);
        ASSERT_EQ(sink.records.size(), 1U);
        EXPECT_TRUE(sink.records[0].jumped);
        EXPECT_EQ(sink.records[0].effective, loaderReturnAddress);
    }
}

TEST(MachineRun, PlainMarkedAndTracedRunsAgree) {
    // A counted loop: X from 0 to 10, adding X to A each time, then RSUB.
    // 001000 CLEAR X; 001002 ADDR X,A; 001004 TIX #10; 001007 JLT 001002; 00100A RSUB
    const std::string code = "B410 9010 2D000A 3B2FF8 4F0000";
    Machine plain = machineWith(code);
    Machine marked = machineWith(code);
    Machine traced = machineWith(code);
    NoDevices devices;
    ExecutedMarks marks;
    struct Counter final : TraceSink {
        std::uint64_t count = 0;
        void record(const TraceRecord& /*record*/) override { ++count; }
    } counter;
    const RunOutcome a = run(plain, devices, 1000);
    const RunOutcome b = runMarking(marked, devices, 1000, marks);
    const RunOutcome c = runTraced(traced, devices, 1000, counter);
    EXPECT_EQ(a.end, RunEnd::returned);
    EXPECT_EQ(a.registers.a(), 45U);
    EXPECT_EQ(a.step, 1 + 10 * 3 + 1U);
    EXPECT_EQ(registersText(a.registers), registersText(b.registers));
    EXPECT_EQ(registersText(a.registers), registersText(c.registers));
    EXPECT_EQ(a.step, b.step);
    EXPECT_EQ(a.step, c.step);
    EXPECT_EQ(counter.count, a.executed);
    for (const std::uint32_t address : {0x1000U, 0x1002U, 0x1004U, 0x1007U, 0x100AU}) {
        EXPECT_TRUE(marks.marked(address)) << std::hex << address;
    }
    for (const std::uint32_t address : {0x1001U, 0x1003U, 0x1005U, 0x100DU, 0xFFFFFU}) {
        EXPECT_FALSE(marks.marked(address)) << std::hex << address;
    }
}

} // namespace
} // namespace zendrel
