#include "machine/instruction.hpp"

#include <gtest/gtest.h>

#include <string>

#include "machine/machine.hpp"

namespace zendrel {
namespace {

TEST(Instruction, OperationTableMatchesTheInstructionSet) {
    const std::string expected =
        "ADD 18 ADDF 58 ADDR 90 AND 40 CLEAR B4 COMP 28 COMPF 88 COMPR A0 DIV 24 DIVF 64 DIVR 9C "
        "FIX C4 FLOAT C0 HIO F4 J 3C JEQ 30 JGT 34 JLT 38 JSUB 48 LDA 00 LDB 68 LDCH 50 LDF 70 "
        "LDL 08 LDS 6C LDT 74 LDX 04 LPS D0 MUL 20 MULF 60 MULR 98 NORM C8 OR 44 RD D8 RMO AC "
        "RSUB 4C SHIFTL A4 SHIFTR A8 SIO F0 SSK EC STA 0C STB 78 STCH 54 STF 80 STI D4 STL 14 "
        "STS 7C STSW E8 STT 84 STX 10 SUB 1C SUBF 5C SUBR 94 SVC B0 TD E0 TIO F8 TIX 2C TIXR B8 "
        "WD DC";
    std::string table;
    static constexpr char digits[] = "0123456789ABCDEF";
    for (int i = 1; i <= static_cast<int>(Operation::Wd); ++i) {
        const auto operation = static_cast<Operation>(i);
        if (!table.empty()) {
            table += ' ';
        }
        table += mnemonicOf(operation);
        table += ' ';
        table += digits[opcodeOf(operation) >> 4U];
        table += digits[opcodeOf(operation) & 0xFU];
    }
    EXPECT_EQ(table, expected);
}

TEST(Instruction, DecodesEachForm) {
    Instruction instruction;
    {
        const std::uint8_t bytes[] = {0x4B, 0x10, 0x10, 0x10};
        ASSERT_EQ(decodeInstruction(bytes, 4, instruction), DecodeStatus::valid);
        EXPECT_EQ(instruction.operation, Operation::Jsub);
        EXPECT_EQ(instruction.format, Format::four);
        EXPECT_EQ(instruction.length, 4);
        EXPECT_EQ(instruction.field, 0x01010U);
        EXPECT_EQ(instruction.addressing, Addressing::simple);
    }
    {
        const std::uint8_t bytes[] = {0x02, 0xAF, 0xFE}; // indexed indirect: invalid
        EXPECT_EQ(decodeInstruction(bytes, 3, instruction), DecodeStatus::invalid);
        EXPECT_EQ(instruction.length, 3);
    }
    {
        const std::uint8_t bytes[] = {0x03, 0xAF, 0xFE};
        ASSERT_EQ(decodeInstruction(bytes, 3, instruction), DecodeStatus::valid);
        EXPECT_EQ(instruction.relative, Relative::pc);
        EXPECT_TRUE(instruction.indexed);
        EXPECT_EQ(instruction.field, 0xFFEU);
        EXPECT_EQ(instruction.signedDisplacement(), -2);
    }
    {
        const std::uint8_t bytes[] = {0x03, 0x47, 0xFF};
        ASSERT_EQ(decodeInstruction(bytes, 3, instruction), DecodeStatus::valid);
        EXPECT_EQ(instruction.relative, Relative::base);
        EXPECT_EQ(instruction.field, 0x7FFU);
    }
    {
        const std::uint8_t bytes[] = {0x00, 0xFF, 0xFF};
        ASSERT_EQ(decodeInstruction(bytes, 3, instruction), DecodeStatus::valid);
        EXPECT_EQ(instruction.format, Format::sic);
        EXPECT_TRUE(instruction.indexed);
        EXPECT_EQ(instruction.field, 0x7FFFU);
    }
    {
        const std::uint8_t bytes[] = {0xA8, 0x5F};
        ASSERT_EQ(decodeInstruction(bytes, 2, instruction), DecodeStatus::valid);
        EXPECT_EQ(instruction.operation, Operation::Shiftr);
        EXPECT_EQ(instruction.r1, 5);
        EXPECT_EQ(instruction.r2, 15);
    }
    {
        const std::uint8_t bytes[] = {0x03, 0x10};
        EXPECT_EQ(decodeInstruction(bytes, 2, instruction), DecodeStatus::truncated);
        EXPECT_EQ(instruction.length, 4);
        EXPECT_EQ(decodeInstruction(bytes, 1, instruction), DecodeStatus::truncated);
        const std::uint8_t format2[] = {0x90};
        EXPECT_EQ(decodeInstruction(format2, 1, instruction), DecodeStatus::truncated);
        EXPECT_EQ(instruction.length, 2);
        const std::uint8_t format1[] = {0xC4};
        EXPECT_EQ(decodeInstruction(format1, 1, instruction), DecodeStatus::valid);
    }
}

// The executor reads instructions in place, without the decoder: on every first and second
// byte (and a few third and fourth), it finds an invalid instruction exactly where the decoder
// does, and goes on at the length the decoder gives. (What earlier instructions stored stays:
// it changes operands, never the form.)
TEST(Instruction, TheExecutorReadsAsTheDecoderDoes) {
    constexpr std::uint32_t at = 0x1000;
    Machine machine;
    NoDevices devices;
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            for (const int rest : {0x00, 0x7F}) {
                const std::uint8_t bytes[4] = {
                    static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second),
                    static_cast<std::uint8_t>(rest), static_cast<std::uint8_t>(rest)};
                Instruction instruction;
                const DecodeStatus status = decodeInstruction(bytes, 4, instruction);
                std::copy_n(bytes, 4, machine.memory.data() + at);
                machine.registers = Registers{};
                machine.registers.pc = at;
                machine.registers.word[registerS] = 1; // no division by zero
                machine.registers.sw = 0x40;           // JEQ and JGT not taken
                const RunOutcome outcome = run(machine, devices, 1);
                ASSERT_EQ(outcome.end == RunEnd::invalidInstruction,
                          status == DecodeStatus::invalid)
                    << std::hex << first << ' ' << second << ' ' << rest;
                if (outcome.end == RunEnd::invalidInstruction) {
                    EXPECT_EQ(outcome.length, instruction.length) << std::hex << first;
                }
                const bool jumps = instruction.operation == Operation::J ||
                                   instruction.operation == Operation::Jsub ||
                                   instruction.operation == Operation::Jlt ||
                                   instruction.operation == Operation::Rsub;
                if (status == DecodeStatus::valid && outcome.end == RunEnd::stepLimit && !jumps) {
                    ASSERT_EQ(outcome.registers.pc, at + instruction.length)
                        << std::hex << first << ' ' << second;
                }
            }
        }
    }
}

} // namespace
} // namespace zendrel
