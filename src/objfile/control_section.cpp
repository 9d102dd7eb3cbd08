#include "objfile/control_section.hpp"

#include <algorithm>

#include "common/failure.hpp"
#include "common/messages.hpp"

namespace zendrel {

ControlSection::ControlSection(SymbolTable& table, std::int32_t loadAddress_,
                               std::string_view headerLine) {
    const HeaderRecord header = readHeaderRecord(headerLine);
    loadAddress = loadAddress_;
    length = header.length;
    const auto stored = static_cast<std::size_t>(header.length);
    const std::size_t positions = std::max(minimumSectionBuffer, stored);
    image = SectionBuffer<std::uint8_t>(positions, stored, 0);
    byteState = SectionBuffer<ByteState>(positions, stored, ByteState::Reserved);
    name = std::string(header.name);
    table.append(SymbolEntry{name, loadAddress});
}

ControlSection::~ControlSection() {
    // Released in a fixed order: the two buffers, the reference list, the modification records
    // with their names and lines, the name.
    image.release();
    byteState.release();
    std::vector<SymbolEntry>().swap(references);
    std::vector<ModificationRecord>().swap(modifications);
    std::vector<SymbolName>().swap(modificationNames);
    std::vector<std::uint32_t>().swap(modificationLines);
    std::string().swap(name);
}

const SymbolEntry* ControlSection::findReference(std::uint32_t number) const {
    if (number >= lastReference_.size() || lastReference_[number] < 0) {
        return nullptr;
    }
    return &references[static_cast<std::size_t>(lastReference_[number])];
}

void ControlSection::appendReference(const SymbolEntry& entry) {
    const auto number = static_cast<std::uint32_t>(entry.value);
    if (number <= 0xFF) {
        if (number >= lastReference_.size()) {
            lastReference_.resize(number + 1, -1);
        }
        lastReference_[number] = static_cast<std::int32_t>(references.size());
    }
    references.push_back(entry);
}

void defineSymbols(ControlSection& section, SymbolTable& table, std::string_view line) {
    if (line.empty() || line[0] != 'D') {
        return;
    }
    const DefineRecord record = readDefineRecord(line);
    for (const DefineEntry& entry : record.entries) {
        const auto absolute = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(section.loadAddress) + entry.address);
        if (!table.appendNew(SymbolEntry{entry.name, absolute})) {
            fail(message::duplicateSymbol + std::string(entry.name));
        }
    }
    if (record.truncated) {
        fail(message::truncatedRecord);
    }
}

void addReferences(ControlSection& section, std::string_view line) {
    if (line.empty() || line[0] != 'R') {
        return;
    }
    const ReferRecord record = readReferRecord(line);
    for (const SymbolEntry& entry : record.entries) {
        section.appendReference(entry);
    }
    section.appendReference(SymbolEntry{section.name, 1});
}

void storeModification(ControlSection& section, std::string_view line) {
    if (line.empty() || line[0] != 'M') {
        return;
    }
    const ModificationLine read = readModificationRecord(line);
    section.modifications.push_back(read.record);
    if (read.record.form == ModificationForm::Name ||
        read.record.form == ModificationForm::NumberOrName) {
        section.modificationNames.push_back(read.name);
    }
}

void storeText(ControlSection& section, std::string_view line) {
    if (line.empty() || line[0] != 'T') {
        return;
    }
    const TextRecord record = readTextRecord(line);
    section.textCursor = static_cast<std::int32_t>(record.start);
    // The bytes that fit in the section's buffers are stored; a byte past them fails, after those
    // before it.
    const std::size_t size = section.bufferSize();
    const std::size_t fitting =
        record.start >= size ? 0 : std::min<std::size_t>(record.count, size - record.start);
    if (fitting > 0) {
        std::copy_n(record.bytes.begin(), fitting, section.image.writable(record.start, fitting));
        std::fill_n(section.byteState.writable(record.start, fitting), fitting, ByteState::Loaded);
        section.textCursor += static_cast<std::int32_t>(fitting);
    }
    if (fitting < record.count) {
        fail(message::textOutsideSection);
    }
}

} // namespace zendrel
