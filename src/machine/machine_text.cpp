#include "machine/machine_text.hpp"

#include "common/format_hex.hpp"

namespace zendrel {

AddressNames AddressNames::fromTable(const SymbolTable&) {
    return {};
}

void AddressNames::add(std::uint32_t, std::string_view, bool) {}

std::string_view AddressNames::nameAt(std::uint32_t) const {
    return {};
}

void AddressNames::sort() const {}

std::string formatInstruction(const Instruction& instruction, std::uint32_t, const AddressNames&) {
    return std::string(mnemonicOf(instruction.operation));
}

std::string formatExecuted(const TraceRecord& record, const AddressNames& names) {
    return formatInstruction(record.instruction, record.address, names);
}

std::string traceHeading() {
    return {};
}

std::string formatTraceLine(const TraceRecord& record, const AddressNames& names) {
    return formatExecuted(record, names);
}

void writeDisassembly(std::ostream&, const MemoryImage&, std::uint32_t, std::uint32_t,
                      const AddressNames&) {}

void writeDisassembly(std::ostream&, const MemoryImage&, std::uint32_t, std::uint32_t,
                      const AddressNames&, const ExecutedMarks&) {}

std::string formatRegisters(const Registers& r) {
    std::string text;
    const char* names[] = {"A=", " X=", " L=", " B=", " S=", " T="};
    for (std::size_t i = 0; i < generalRegisters; ++i) {
        text += names[i];
        appendHex(text, r.word[i], 6);
    }
    text += " F=";
    appendHex(text, static_cast<std::uint32_t>(r.f >> 24U), 6);
    appendHex(text, static_cast<std::uint32_t>(r.f & wordMask), 6);
    text += " PC=";
    appendHex(text, r.pc, 6);
    text += " SW=";
    appendHex(text, r.sw, 6);
    return text;
}

std::string_view describeRunEnd(RunEnd) {
    return {};
}

} // namespace zendrel
