#include "objfile/library_search.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "objfile/records.hpp"
#include "objfile/source_file.hpp"

namespace zendrel {

namespace {

// Columns 2-7 of a header line, blanks added up to six characters.
SymbolName headerName(std::string_view line) {
    std::string name(line.substr(1, 6));
    name.resize(6, ' ');
    return name;
}

// A modification record of the section being indexed, kept until its refer records are all read.
struct PendingUse {
    ModificationLine record;
    std::uint32_t line = 0;
};

// The index of one section being read: the names its records give, and the reference numbers
// as pass 2 will see them (the last entry of a number wins; 01 is the section itself after each
// refer record).
class SectionIndexer {
  public:
    SectionIndexer(IndexedSection& section) : section_(section) {} // NOLINT
    void read(std::string_view line, std::uint32_t number) {
        switch (line[0]) {
        case 'D':
            for (const DefineEntry& entry : readDefineRecord(line).entries) {
                section_.definitions.push_back({entry.name, number});
            }
            break;
        case 'R':
            forEachReferEntry(line, [&](const SymbolEntry& entry, std::size_t /*column*/) {
                section_.references.push_back({entry.name, number});
                numbered_[static_cast<std::uint8_t>(entry.value)] = entry.name;
            });
            numbered_[1] = section_.name;
            break;
        case 'M':
            pending_.push_back({readModificationRecord(line), number});
            break;
        default:
            break;
        }
    }
    // The uses of the section's modification records, once its refer records are all read.
    void close() {
        for (const PendingUse& use : pending_) {
            const ModificationRecord& record = use.record.record;
            const auto numbered = record.form == ModificationForm::Name
                                      ? numbered_.end()
                                      : numbered_.find(record.number);
            if (numbered != numbered_.end()) {
                section_.uses.push_back({numbered->second, use.line});
            } else if (record.form == ModificationForm::Name ||
                       record.form == ModificationForm::NumberOrName) {
                section_.uses.push_back({use.record.name, use.line});
            }
        }
    }

  private:
    IndexedSection& section_;
    std::unordered_map<std::uint8_t, SymbolName> numbered_;
    std::vector<PendingUse> pending_;
};

// Where each name is defined first: the library and section, in search order.
struct Definer {
    std::uint32_t library = 0;
    std::uint32_t section = 0;
};

} // namespace

std::vector<IndexedSection> indexSections(std::string_view text) {
    std::vector<IndexedSection> sections;
    std::unique_ptr<SectionIndexer> indexer;
    RecordLines lines(text);
    std::string_view line;
    std::uint32_t number = 0;
    while (lines.next(line, number)) {
        if (line[0] == 'H') {
            if (indexer) {
                indexer->close();
                sections.back().end = static_cast<std::uint32_t>(lines.lineStart());
            }
            IndexedSection& section = sections.emplace_back();
            section.name = headerName(line);
            section.begin = static_cast<std::uint32_t>(lines.lineStart());
            section.headerLine = number;
            section.definitions.push_back({section.name, number});
            indexer = std::make_unique<SectionIndexer>(section);
        } else if (indexer) {
            indexer->read(line, number);
        }
    }
    if (indexer) {
        indexer->close();
        sections.back().end = static_cast<std::uint32_t>(text.size());
    }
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
    const auto listed = [](const std::vector<SymbolName>& names, const SymbolName& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    // What the libraries define, each name with its first definer: built once.
    std::unordered_map<std::uint64_t, Definer> definers;
    for (std::uint32_t library = 0; library < libraries.size(); ++library) {
        for (std::uint32_t section = 0; section < libraries[library].size(); ++section) {
            if (!rules.deleted.empty() && listed(rules.deleted, libraries[library][section].name)) {
                continue;
            }
            for (const NamedLine& definition : libraries[library][section].definitions) {
                definers.try_emplace(definition.name.word(), Definer{library, section});
            }
        }
    }
    std::unordered_set<std::uint64_t> defined;
    for (const IndexedSection& section : loaded) {
        for (const NamedLine& definition : section.definitions) {
            defined.insert(definition.name.word());
        }
    }
    // A name never looked up counts as defined; each section asked for is chosen first.
    for (const SymbolName& name : rules.unsearched) {
        defined.insert(name.word());
    }
    const auto choose = [&](const LibrarySection& where, ChosenSection why) {
        why.library = where.library;
        why.section = where.section;
        chosen.push_back(why);
        for (const NamedLine& definition : libraries[where.library][where.section].definitions) {
            defined.insert(definition.name.word());
        }
    };
    for (std::uint32_t i = 0; i < rules.included.size(); ++i) {
        const LibrarySection& where = rules.included[i];
        if (std::any_of(chosen.begin(), chosen.end(), [&](const ChosenSection& earlier) {
                return earlier.library == where.library && earlier.section == where.section;
            })) {
            continue; // asked for twice
        }
        ChosenSection why;
        why.included = true;
        why.neededBy = i;
        choose(rules.included[i], why);
    }
    // Looks up each name `section` needs; chooses the definer of each one still undefined.
    const auto resolve = [&](const IndexedSection& section, bool byChosen, std::uint32_t position) {
        for (const std::vector<NamedLine>* names : {&section.references, &section.uses}) {
            for (const NamedLine& needed : *names) {
                if (defined.count(needed.name.word()) != 0) {
                    continue;
                }
                const auto definer = definers.find(needed.name.word());
                if (definer == definers.end()) {
                    continue;
                }
                const Definer where = definer->second;
                choose({where.library, where.section}, {where.library, where.section, needed.name,
                                                        byChosen, position, needed.line, false});
            }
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
