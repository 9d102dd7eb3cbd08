#include "objfile/control_section.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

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
    image = SectionBytes(positions, stored);
    byteState = SectionBuffer<ByteState, ByteState::Reserved>(positions, stored);
    name = SymbolName(header.name);
    table.append(SymbolEntry{name, loadAddress});
}

ControlSection::~ControlSection() {
    // Released in a fixed order: the two buffers, the reference list, the modification records
    // with their names and lines, the reference index (the name is held in place).
    image.release();
    byteState.release();
    std::vector<SymbolEntry>().swap(references);
    std::vector<ModificationRecord>().swap(modifications);
    notes_.reset();
    lastReference_.reset();
    numbers_ = 0;
}

ControlSection::ModificationNotes& ControlSection::notes() {
    if (!notes_) {
        notes_ = std::make_unique<ModificationNotes>();
    }
    return *notes_;
}

const std::vector<SymbolName>& ControlSection::modificationNames() const {
    static const std::vector<SymbolName> none;
    return notes_ ? notes_->names : none;
}

void ControlSection::addModificationName(const SymbolName& name) {
    notes().names.push_back(name);
}

const std::vector<std::uint32_t>& ControlSection::modificationLines() const {
    static const std::vector<std::uint32_t> none;
    return notes_ ? notes_->lines : none;
}

void ControlSection::addModificationLine(std::uint32_t line) {
    notes().lines.push_back(line);
}

const SymbolEntry* ControlSection::findReference(std::uint32_t number) const {
    if (number >= numbers_ || lastReference_[number] < 0) {
        return nullptr;
    }
    return &references[static_cast<std::size_t>(lastReference_[number])];
}

void ControlSection::appendReference(const SymbolEntry& entry) {
    const auto number = static_cast<std::uint32_t>(entry.value);
    if (number <= 0xFF) {
        if (number >= numbers_) {
            std::uint32_t grown = std::max<std::uint32_t>(numbers_, 4);
            while (grown <= number) {
                grown *= 2;
            }
            auto index = std::make_unique<std::int32_t[]>(grown);
            std::copy_n(lastReference_.get(), numbers_, index.get());
            std::fill(index.get() + numbers_, index.get() + grown, -1);
            lastReference_ = std::move(index);
            numbers_ = static_cast<std::uint16_t>(grown);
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
        section.addModificationName(read.name);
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
        section.image.store(record.start, record.bytes.data(), fitting);
        // The states of the positions below the length; those past it are never shown.
        const std::size_t stored = section.byteState.storedSize();
        if (record.start < stored) {
            std::fill_n(section.byteState.data() + record.start,
                        std::min<std::size_t>(fitting, stored - record.start), ByteState::Loaded);
        }
        section.textCursor += static_cast<std::int32_t>(fitting);
    }
    if (fitting < record.count) {
        fail(message::textOutsideSection);
    }
}

} // namespace zendrel
