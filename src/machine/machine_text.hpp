// The machine's instructions as text: an instruction as assembly, with the symbol at its target
// where there is one; a line of the trace; the disassembly of a section; the registers line.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "link/memory_image.hpp"
#include "machine/instruction.hpp"
#include "machine/machine.hpp"
#include "objfile/symbol_table.hpp"

namespace zendrel {

// The names that stand at addresses: defined symbols and section names. Where several share an
// address, a symbol is named over a section name, and the first entered over later ones.
class AddressNames {
  public:
    AddressNames() = default;
    // Every defined entry of `table`: the section names as such (entered by a header record).
    static AddressNames fromTable(const SymbolTable& table);

    // Enters `name` (trailing blanks dropped) at `address`.
    void add(std::uint32_t address, std::string_view name, bool sectionName);
    // The name at `address` as shown (escaped for a terminal), or "" where there is none.
    [[nodiscard]] std::string_view nameAt(std::uint32_t address) const;

  private:
    struct Entry {
        std::uint32_t address;
        bool sectionName;
        std::uint32_t order;
        std::string name;
    };
    void sort() const;
    mutable std::vector<Entry> entries_;
    mutable bool sorted_ = true;
};

// `instruction` at `address` as assembly, as the disassembly shows it: the mnemonic (`+` in
// front for format 4), then the operand: registers, or `#`/`@`, the target address (a
// PC-relative one worked out from `address`; a base-relative one as `B+` and its displacement)
// or the symbol there, and `,X`. A format 3 immediate with a direct displacement is a number,
// in decimal.
[[nodiscard]] std::string formatInstruction(const Instruction& instruction, std::uint32_t address,
                                            const AddressNames& names);

// The executed instruction of `record` as assembly: as formatInstruction, the base-relative
// target worked out from B as it was.
[[nodiscard]] std::string formatExecuted(const TraceRecord& record, const AddressNames& names);

// The trace's column heading, and one line of the trace (each without a line break).
[[nodiscard]] std::string traceHeading();
[[nodiscard]] std::string formatTraceLine(const TraceRecord& record, const AddressNames& names);

// The disassembly of the `length` bytes at `start` (a loaded section) as lines, each ending in a
// line break; with `marks`, the instructions a run executed marked.
void writeDisassembly(std::ostream& out, const MemoryImage& image, std::uint32_t start,
                      std::uint32_t length, const AddressNames& names);
void writeDisassembly(std::ostream& out, const MemoryImage& image, std::uint32_t start,
                      std::uint32_t length, const AddressNames& names, const ExecutedMarks& marks);

// `A=XXXXXX X=XXXXXX L=XXXXXX B=XXXXXX S=XXXXXX T=XXXXXX F=XXXXXXXXXXXX PC=XXXXXX SW=XXXXXX`.
[[nodiscard]] std::string formatRegisters(const Registers& registers);

// What a run's end is, in a few words: "returned to the loader", "halted", and for each failure
// its reason ("invalid instruction", "step limit reached", ...).
[[nodiscard]] std::string_view describeRunEnd(RunEnd end);

} // namespace zendrel
