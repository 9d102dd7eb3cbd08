// One SIC/XE instruction as the machine reads it from memory: which operation, in which format,
// with which registers or addressing, and its bytes. The decoder is the one reading of the
// instruction bytes that execution, the trace and the disassembly share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zendrel {

// Every operation of the instruction set, and `Invalid` for bytes that begin none.
enum class Operation : std::uint8_t {
    Invalid,
    Add,
    Addf,
    Addr,
    And,
    Clear,
    Comp,
    Compf,
    Compr,
    Div,
    Divf,
    Divr,
    Fix,
    Float,
    Hio,
    J,
    Jeq,
    Jgt,
    Jlt,
    Jsub,
    Lda,
    Ldb,
    Ldch,
    Ldf,
    Ldl,
    Lds,
    Ldt,
    Ldx,
    Lps,
    Mul,
    Mulf,
    Mulr,
    Norm,
    Or,
    Rd,
    Rmo,
    Rsub,
    Shiftl,
    Shiftr,
    Sio,
    Ssk,
    Sta,
    Stb,
    Stch,
    Stf,
    Sti,
    Stl,
    Sts,
    Stsw,
    Stt,
    Stx,
    Sub,
    Subf,
    Subr,
    Svc,
    Td,
    Tio,
    Tix,
    Tixr,
    Wd,
};

// The mnemonic of `operation` in upper case ("" for Invalid).
[[nodiscard]] std::string_view mnemonicOf(Operation operation);
// The opcode byte of `operation` (its top six bits for formats 3 and 4; 0 for Invalid).
[[nodiscard]] std::uint8_t opcodeOf(Operation operation);

enum class Format : std::uint8_t {
    one,   // the opcode byte alone
    two,   // the opcode byte and r1, r2
    three, // n i x b p e = 0 and a 12-bit displacement
    four,  // e = 1 and a 20-bit address
    sic,   // n = i = 0: x and a 15-bit address
};

enum class Addressing : std::uint8_t { simple, immediate, indirect };

// How a format 3 displacement makes the target address.
enum class Relative : std::uint8_t { direct, pc, base };

// The register numbers of format 2 (F, PC and SW are no operand there).
inline constexpr std::uint8_t registerA = 0;
inline constexpr std::uint8_t registerX = 1;
inline constexpr std::uint8_t registerL = 2;
inline constexpr std::uint8_t registerB = 3;
inline constexpr std::uint8_t registerS = 4;
inline constexpr std::uint8_t registerT = 5;
inline constexpr std::uint8_t generalRegisters = 6;

// The name of general register `number` ("A" .. "T"), for numbers below generalRegisters.
[[nodiscard]] std::string_view registerName(std::uint8_t number);

struct Instruction {
    Operation operation = Operation::Invalid;
    Format format = Format::one;
    std::uint8_t length = 1;                    // 1 to 4 bytes
    std::uint8_t r1 = 0;                        // format 2: r1 (SVC: its number)
    std::uint8_t r2 = 0;                        // format 2: r2 (SHIFTL, SHIFTR: the count less one)
    Addressing addressing = Addressing::simple; // formats 3, 4 and SIC
    Relative relative = Relative::direct;       // format 3
    bool indexed = false;
    // Format 3: the displacement's 12 bits as written; format 4: the 20-bit address; SIC form:
    // the 15-bit address.
    std::uint32_t field = 0;
    std::array<std::uint8_t, 4> bytes{}; // the instruction's bytes, `length` of them

    // The displacement of a PC-relative format 3 instruction, signed.
    [[nodiscard]] std::int32_t signedDisplacement() const {
        return (field & 0x800U) != 0 ? static_cast<std::int32_t>(field) - 0x1000
                                     : static_cast<std::int32_t>(field);
    }
};

enum class DecodeStatus : std::uint8_t {
    valid,
    invalid,  // the bytes begin no valid instruction
    truncated // the first byte asks for more bytes than `available`
};

// Decodes the instruction at `bytes`, of which `available` (at least 1) may be read. Fills
// `instruction` for a valid one; for an invalid one, `instruction.length` is the length its form
// would have (1 when the first byte names no operation) and its bytes those that were available.
// For a truncated one, `instruction.length` is the length the first bytes ask for.
DecodeStatus decodeInstruction(const std::uint8_t* bytes, std::size_t available,
                               Instruction& instruction);

// Whether `operation` is one of the privileged ones (SIO HIO TIO LPS SSK STI SVC).
[[nodiscard]] bool isPrivileged(Operation operation);

} // namespace zendrel
