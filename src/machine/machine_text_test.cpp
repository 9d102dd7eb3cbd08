#include "hex_bytes.hpp"
#include "machine/machine_text.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace zendrel {
namespace {

AddressNames sampleNames() {
    AddressNames names;
    names.add(0x1000, "PROGA ", true);
    names.add(0x1000, "FIRST ", false);
    names.add(0x1010, "SUMTAB", false);
    names.add(0x1100, "TOTAL", false);
    names.add(0x2000, "PROGB", true);
    return names;
}

TEST(MachineText, InstructionsAsAssembly) {
    struct Case {
        const char* bytes;
        std::uint32_t address;
        const char* text;
    };
    const Case cases[] = {
        {"4B101010", 0x1000, "+JSUB   SUMTAB"},
        {"4B102000", 0x1000, "+JSUB   PROGB"},
        {"4B101234", 0x1000, "+JSUB   001234"},
        {"032FFD", 0x1000, "LDA     FIRST"},
        {"032EFD", 0x1000, "LDA     000F00"},
        {"0320FD", 0x1000, "LDA     TOTAL"},
        {"032000", 0x0FFFFD, "LDA     100000"},
        {"010005", 0x1000, "LDA     #5"},
        {"010FFF", 0x1000, "LDA     #4095"},
        {"0120FD", 0x1000, "LDA     #TOTAL"},
        {"0220FD", 0x1000, "LDA     @TOTAL"},
        {"03A0FD", 0x1000, "LDA     TOTAL,X"},
        {"034800", 0x1000, "LDA     B+800"},
        {"03C00A", 0x1000, "LDA     B+00A,X"},
        {"009100", 0x1000, "LDA     TOTAL,X"},
        {"007FFF", 0x1000, "LDA     007FFF"},
        {"75101000", 0x1000, "+LDT    #FIRST"},
        {"75101001", 0x1000, "+LDT    #4097"},
        {"3E102000", 0x1000, "+J      @PROGB"},
        {"4F0000", 0x1000, "RSUB"},
        {"9045", 0x1000, "ADDR    S,T"},
        {"9451", 0x1000, "SUBR    T,X"},
        {"B410", 0x1000, "CLEAR   X"},
        {"B840", 0x1000, "TIXR    S"},
        {"A403", 0x1000, "SHIFTL  A,4"},
        {"A85F", 0x1000, "SHIFTR  T,16"},
        {"B0A0", 0x1000, "SVC     10"},
        {"C4", 0x1000, "FIX"},
        {"F0", 0x1000, "SIO"},
        {"E32FFD", 0x1000, "TD      FIRST"},
        {"DF20FD", 0x1000, "WD      TOTAL"},
    };
    const AddressNames names = sampleNames();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::vector<std::uint8_t> bytes = hexBytes(c.bytes);
        Instruction instruction;
        ASSERT_EQ(decodeInstruction(bytes.data(), bytes.size(), instruction), DecodeStatus::valid);
        EXPECT_EQ(instruction.length, bytes.size());
        EXPECT_EQ(formatInstruction(instruction, c.address, names), c.text);
    }
}

TEST(MachineText, NamesAtAnAddress) {
    AddressNames names;
    EXPECT_EQ(names.nameAt(0), "");
    names.add(0x30, "SECT", true);
    EXPECT_EQ(names.nameAt(0x30), "SECT");
    names.add(0x30, "LATE  ", false); // a symbol over the section name
    names.add(0x30, "LATER", false);  // the first symbol entered over later ones
    names.add(0x31, "A\x1b[2J", false);
    names.add(0x32, "      ", false);
    EXPECT_EQ(names.nameAt(0x30), "LATE");
    EXPECT_EQ(names.nameAt(0x31), "A\\x1B[2J");
    EXPECT_EQ(names.nameAt(0x32), "");
    EXPECT_EQ(names.nameAt(0x2F), "");

    SymbolTable table(1);
    table.append(SymbolEntry{"PROGA", 0x1000}, SymbolOrigin{0, 1, true});
    table.append(SymbolEntry{"START", 0x1000}, SymbolOrigin{0, 2, false});
    table.append(SymbolEntry{"SUB", 0x1020}, SymbolOrigin{0, 2, false});
    const AddressNames fromTable = AddressNames::fromTable(table);
    EXPECT_EQ(fromTable.nameAt(0x1000), "START");
    EXPECT_EQ(fromTable.nameAt(0x1020), "SUB");
}

TEST(MachineText, TraceLines) {
    // 001000 LDA #5; STA TOTAL; COMP #5; JEQ 00100C; 00100C RSUB, with TOTAL at 001100.
    Machine machine;
    const std::vector<std::uint8_t> code = hexBytes("010005 0F20FA 290005 332000 4F0000");
    std::copy(code.begin(), code.end(), machine.memory.data() + 0x1000);
    machine.registers.pc = 0x1000;
    struct Lines final : TraceSink {
        AddressNames names = sampleNames();
        std::vector<std::string> lines;
        void record(const TraceRecord& record) override {
            lines.push_back(formatTraceLine(record, names));
        }
    } sink;
    NoDevices devices;
    EXPECT_EQ(runTraced(machine, devices, 100, sink).end, RunEnd::returned);
    EXPECT_EQ(traceHeading(), "    STEP  ADDRESS BYTES     INSTRUCTION             CHANGES");
    const std::vector<std::string> expected = {
        "       1  001000  010005    LDA     #5              A=000005",
        "       2  001003  0F20FA    STA     TOTAL           [001100]=000005",
        "       3  001006  290005    COMP    #5              CC==",
        "       4  001009  332000    JEQ     00100C          PC=00100C",
        "       5  00100C  4F0000    RSUB                    PC=FFFFFF",
    };
    EXPECT_EQ(sink.lines, expected);
}

TEST(MachineText, TraceLineChangesAndBaseTarget) {
    TraceRecord record;
    record.step = 123456789;
    record.address = 0x2000;
    const std::vector<std::uint8_t> bytes = hexBytes("DB4010");
    ASSERT_EQ(decodeInstruction(bytes.data(), bytes.size(), record.instruction),
              DecodeStatus::valid);
    record.before.word[registerB] = 0x1000;
    record.target = 0x1010;
    record.after = record.before;
    record.after.word[registerA] = 0x41;
    record.after.f = 0x402800000000;
    record.deviceUsed = true;
    record.device = 0xF1;
    record.deviceByte = 0x41;
    EXPECT_EQ(formatTraceLine(record, sampleNames()),
              "123456789  002000  DB4010    RD      SUMTAB          A=000041 F=402800000000 "
              "RD F1:41");
}

TEST(MachineText, Disassembly) {
    MemoryImage image;
    image.bytes = ZeroedArray<std::uint8_t>(static_cast<std::size_t>(memorySize));
    image.states = ZeroedArray<ByteState>(static_cast<std::size_t>(memorySize));
    const auto load = [&](std::uint32_t at, const std::string& hex) {
        for (const std::uint8_t byte : hexBytes(hex)) {
            image.bytes[at] = byte;
            image.states[at++] = ByteState::Loaded;
        }
    };
    // JSUB SUMTAB; a byte of no instruction; STA; 3 reserved bytes; FIX; an LDA cut short by
    // the section's end.
    load(0x1000, "4B101010 FF 0F20FA");
    image.states[0x1008] = image.states[0x1009] = image.states[0x100A] = ByteState::Reserved;
    load(0x100B, "C4 0320");
    const AddressNames names = sampleNames();
    std::ostringstream plain;
    writeDisassembly(plain, image, 0x1000, 0xE, names);
    EXPECT_EQ(plain.str(), "  001000  4B101010  FIRST   +JSUB   SUMTAB\n"
                           "  001004  FF                BYTE    X'FF'\n"
                           "  001005  0F20FA            STA     001102\n"
                           "  001008                    RESB    3\n"
                           "  00100B  C4                FIX\n"
                           "  00100C  03                BYTE    X'03'\n"
                           "  00100D  20                BYTE    X'20'\n");
    ExecutedMarks marks;
    marks.mark(0x1000);
    marks.mark(0x100B);
    std::ostringstream marked;
    writeDisassembly(marked, image, 0x1000, 0x5, names, marks);
    EXPECT_EQ(marked.str(), "* 001000  4B101010  FIRST   +JSUB   SUMTAB\n"
                            "  001004  FF                BYTE    X'FF'\n");
    // An instruction the run executed inside what the sweep took for one: the sweep gives way.
    ExecutedMarks inside;
    inside.mark(0x1002);
    std::ostringstream resync;
    writeDisassembly(resync, image, 0x1000, 0x5, names, inside);
    EXPECT_EQ(resync.str(), "  001000  4B        FIRST   BYTE    X'4B'\n"
                            "  001001  10                BYTE    X'10'\n"
                            "* 001002  1010FF            STX     0010FF\n");
}

TEST(MachineText, RegistersLine) {
    Registers registers;
    registers.word = {0x1, 0xABCDEF, 0xFFFFFF, 0x10, 0x20, 0x30};
    registers.f = 0x402800000001;
    registers.pc = 0x1003;
    registers.sw = conditionGreater;
    EXPECT_EQ(formatRegisters(registers), "A=000001 X=ABCDEF L=FFFFFF B=000010 S=000020 "
                                          "T=000030 F=402800000001 PC=001003 SW=000080");
    EXPECT_EQ(formatRegisters(Registers{}), "A=000000 X=000000 L=FFFFFF B=000000 S=000000 "
                                            "T=000000 F=000000000000 PC=000000 SW=000000");
}

} // namespace
} // namespace zendrel
