#include "objfile/library_search.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "objfile/records.hpp"
#include "objfile/source_file.hpp"
#include "objfile/symbol_table.hpp"

namespace zendrel {

namespace {

// Columns 2-7 of a header line, blanks added up to six characters.
SymbolName headerName(std::string_view line) {
    std::string name(line.substr(1, 6));
    name.resize(6, ' ');
    return name;
}

// The position of a library section among all the libraries' sections, as the value of a name in
// a SymbolTable used as an index by name.
struct SectionPositions {
    explicit SectionPositions(const std::vector<std::vector<IndexedSection>>& libraries) {
        for (std::uint32_t library = 0; library < libraries.size(); ++library) {
            for (std::uint32_t section = 0; section < libraries[library].size(); ++section) {
                all.push_back({library, section});
            }
        }
    }
    std::vector<LibrarySection> all;
};

} // namespace

// Reference numbers are kept as pass 2 sees them: the last entry of a number wins, and 01 is the
// section itself after each refer record. The names of the section being read are gathered by
// kind, in lists kept from section to section, then put in the section's one list when it ends.
void SectionIndexer::read(std::string_view line, std::uint32_t number, std::size_t start) {
    if (line[0] == 'H') {
        if (open_) {
            close(start);
        }
        IndexedSection& section = sections_.emplace_back();
        section.name = headerName(line);
        section.begin = static_cast<std::uint32_t>(start);
        section.headerLine = number;
        open_ = true;
        definitions_.assign(1, {section.name, number});
        references_.clear();
        pending_.clear();
        numbered_.clear();
        return;
    }
    if (!open_) {
        return;
    }
    switch (line[0]) {
    case 'D':
        // Entries of 12 columns, read while the line reaches an entry's address column.
        for (std::size_t column = 2; column + 6 <= line.size(); column += 12) {
            definitions_.push_back({line.substr(column - 1, 6), number});
        }
        break;
    case 'R':
        forEachReferEntry(line, [&](const SymbolEntry& entry, std::size_t /*column*/) {
            references_.push_back({entry.name, number});
            setNumber(static_cast<std::uint8_t>(entry.value), entry.name);
        });
        setNumber(1, sections_.back().name);
        break;
    case 'M':
        pending_.push_back({readModificationRecord(line), number});
        break;
    default:
        break;
    }
}

void SectionIndexer::finish(std::size_t size) {
    if (open_) {
        close(size);
        open_ = false;
    }
}

// Puts the section's names in place, the uses of its modification records resolved now that its
// refer records are all read.
void SectionIndexer::close(std::size_t end) {
    IndexedSection& section = sections_.back();
    section.end = static_cast<std::uint32_t>(end);
    section.names.reserve(definitions_.size() + references_.size() + pending_.size());
    section.names.assign(definitions_.begin(), definitions_.end());
    section.references = static_cast<std::uint32_t>(section.names.size());
    section.names.insert(section.names.end(), references_.begin(), references_.end());
    section.uses = static_cast<std::uint32_t>(section.names.size());
    for (const PendingUse& use : pending_) {
        const ModificationRecord& record = use.record.record;
        const SymbolName* numbered =
            record.form == ModificationForm::Name ? nullptr : named(record.number);
        if (numbered != nullptr) {
            section.names.push_back({*numbered, use.line});
        } else if (record.form == ModificationForm::Name ||
                   record.form == ModificationForm::NumberOrName) {
            section.names.push_back({use.record.name, use.line});
        }
    }
}

void SectionIndexer::setNumber(std::uint8_t number, const SymbolName& name) {
    for (auto& [at, named] : numbered_) {
        if (at == number) {
            named = name;
            return;
        }
    }
    numbered_.emplace_back(number, name);
}

const SymbolName* SectionIndexer::named(std::uint8_t number) const {
    for (const auto& [at, name] : numbered_) {
        if (at == number) {
            return &name;
        }
    }
    return nullptr;
}

std::vector<IndexedSection> indexSections(std::string_view text) {
    std::vector<IndexedSection> sections;
    // A section takes two lines at least (its header and its end record, 20 bytes or more): room
    // for as many as may be there, up to 65,536 (3.5 MiB), so that a library of that many is never
    // moved as the list grows. Pages that are never used cost nothing.
    sections.reserve(std::min<std::size_t>(text.size() / 24 + 1, std::size_t{1} << 16U));
    SectionIndexer indexer(sections);
    RecordLines lines(text);
    std::string_view line;
    std::uint32_t number = 0;
    while (lines.next(line, number)) {
        indexer.read(line, number, lines.lineStart());
    }
    indexer.finish(text.size());
    return sections;
}

std::vector<ChosenSection>
searchLibraries(const std::vector<IndexedSection>& loaded,
                const std::vector<std::vector<IndexedSection>>& libraries,
                const SearchRules& rules) {
    std::vector<ChosenSection> chosen;
    if (libraries.empty()) {
        return chosen;
    }
    // What the libraries define, each name with its first definer in search order: built once,
    // the definer's position among all the libraries' sections as the name's value.
    const SectionPositions positions(libraries);
    SymbolTable definers;
    std::size_t definitions = 0;
    for (const std::vector<IndexedSection>& library : libraries) {
        for (const IndexedSection& section : library) {
            definitions += section.references;
        }
    }
    definers.reserve(definitions);
    for (std::size_t at = 0; at < positions.all.size(); ++at) {
        const IndexedSection& section =
            libraries[positions.all[at].library][positions.all[at].section];
        if (rules.deleted && rules.deleted(section.name)) {
            continue;
        }
        for (const NamedLine& definition : section.definitions()) {
            definers.appendNew({definition.name, static_cast<std::int32_t>(at)});
        }
    }
    // Every name defined by a section loaded or chosen, and every name never looked up.
    SymbolTable defined;
    for (const IndexedSection& section : loaded) {
        for (const NamedLine& definition : section.definitions()) {
            defined.appendNew({definition.name, 0});
        }
    }
    const auto choose = [&](const LibrarySection& where, ChosenSection why) {
        why.library = where.library;
        why.section = where.section;
        chosen.push_back(why);
        for (const NamedLine& definition : libraries[where.library][where.section].definitions()) {
            defined.appendNew({definition.name, 0});
        }
    };
    // The sections asked for, each once: by its position among all the libraries' sections.
    std::vector<std::vector<bool>> asked(libraries.size());
    for (std::uint32_t i = 0; i < rules.included.size(); ++i) {
        const LibrarySection& where = rules.included[i];
        std::vector<bool>& library = asked[where.library];
        library.resize(libraries[where.library].size());
        if (library[where.section]) {
            continue; // asked for twice
        }
        library[where.section] = true;
        ChosenSection why;
        why.included = true;
        why.neededBy = i;
        choose(where, why);
    }
    // Looks up each name `section` needs; chooses the definer of each one still undefined.
    const auto resolve = [&](const IndexedSection& section, bool byChosen, std::uint32_t position) {
        for (const NamedLine& needed : section.needed()) {
            if (defined.contains(needed.name) ||
                (rules.unsearched && rules.unsearched(needed.name))) {
                continue;
            }
            const SymbolEntry* definer = definers.findLast(needed.name);
            if (definer == nullptr) {
                continue;
            }
            const LibrarySection where = positions.all[static_cast<std::size_t>(definer->value)];
            choose(where, {where.library, where.section, needed.name, byChosen, position,
                           needed.line, false});
        }
    };
    for (std::uint32_t i = 0; i < loaded.size(); ++i) {
        resolve(loaded[i], false, i);
    }
    // Each section chosen is searched in turn; the choice grows behind it.
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        const ChosenSection at = chosen[i];
        resolve(libraries[at.library][at.section], true, static_cast<std::uint32_t>(i));
    }
    return chosen;
}

} // namespace zendrel
