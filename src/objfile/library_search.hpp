// Libraries: object-program files whose sections are loaded only when a loaded section needs a
// symbol that one of them defines. Two steps, each on plain data: the index of a file's sections
// (what each defines and refers to, read from its lines once), and the search, which takes the
// sections loaded so far and the libraries' indexes and returns the library sections to load, in
// load order, each with the reference that caused it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "objfile/records.hpp"
#include "objfile/symbol_name.hpp"

namespace zendrel {

// A name as a section's records give it, with the line of the record.
struct NamedLine {
    SymbolName name;
    std::uint32_t line = 0;
};

// One section of an object program's text, from its header line up to the next header line or
// the text's end.
struct IndexedSection {
    SymbolName name;
    std::uint32_t begin = 0;      // where its header line begins in the text
    std::uint32_t end = 0;        // where the next header line begins, or the text's length
    std::uint32_t headerLine = 0; // the header's line number
    // Every name its records give, in one list (a library of 10,000 sections then costs one
    // allocation a section): its definitions (its own name, on the header's line, then every
    // define entry), then every refer entry, then the symbol of each modification record that
    // names one (the refer entry of its number, or the name it spells; a record of a number the
    // section has no entry for is not there); each kind in line order. `references` and `uses`
    // are where the second and third kinds begin.
    std::vector<NamedLine> names;
    std::uint32_t references = 0;
    std::uint32_t uses = 0;

    [[nodiscard]] std::span<const NamedLine> definitions() const {
        return {names.data(), references};
    }
    [[nodiscard]] std::span<const NamedLine> referenceNames() const {
        return {names.data() + references, uses - references};
    }
    [[nodiscard]] std::span<const NamedLine> useNames() const {
        return {names.data() + uses, names.size() - uses};
    }
    // What the section needs: its references and uses.
    [[nodiscard]] std::span<const NamedLine> needed() const {
        return {names.data() + references, names.size() - references};
    }
};

// The one reading of a file's sections into their index: handed each record line of the file in
// turn (as RecordLines gives them), it appends a section to `sections` at each header line and
// puts the names of its records in it. Lines before the first header belong to no section.
// Nothing here fails: a header too short to hold its name gives what it holds, blanks added.
// Both the library's index (indexSections) and the input files' (which pass 1 makes as it reads
// them, RunState::inputIndex) are made by it, so that one rule holds for both.
class SectionIndexer {
  public:
    explicit SectionIndexer(std::vector<IndexedSection>& sections) : sections_(sections) {}
    // The record line `line`, line `number` of the file, which begins at byte `start` of its
    // text.
    void read(std::string_view line, std::uint32_t number, std::size_t start);
    // The file's text ends at byte `size`: its last section ends there.
    void finish(std::size_t size);

  private:
    void close(std::size_t end);
    // A section has a few reference numbers: a short list.
    void setNumber(std::uint8_t number, const SymbolName& name);
    [[nodiscard]] const SymbolName* named(std::uint8_t number) const;

    // A modification record of the section being indexed, kept until its refer records are all
    // read.
    struct PendingUse {
        ModificationLine record;
        std::uint32_t line = 0;
    };

    std::vector<IndexedSection>& sections_;
    bool open_ = false; // whether the last of `sections_` is being read
    std::vector<NamedLine> definitions_;
    std::vector<NamedLine> references_;
    std::vector<PendingUse> pending_;
    std::vector<std::pair<std::uint8_t, SymbolName>> numbered_;
};

// The sections of an object program's `text` (as objectText gives it), in file order, as
// SectionIndexer reads them.
std::vector<IndexedSection> indexSections(std::string_view text);

// A library section the search chose: the library (its position among those searched) and the
// section (its position in that library's index), the symbol that was needed, and the section
// that needed it: one of the sections loaded before the search (`byChosen` false: its position
// among them) or one chosen earlier (`byChosen` true: its position in the choice), with the
// line of the record that names the symbol.
// A section chosen because it was asked for by name (`included`) has its request's position in
// `neededBy` instead, and no symbol.
struct ChosenSection {
    std::uint32_t library = 0;
    std::uint32_t section = 0;
    SymbolName symbol;
    bool byChosen = false;
    std::uint32_t neededBy = 0;
    std::uint32_t line = 0;
    bool included = false;
};

// A section of a library: the library's position among those searched, the section's in its
// index.
struct LibrarySection {
    std::uint32_t library = 0;
    std::uint32_t section = 0;
};

// What the search is told beside the indexes: sections chosen first, needed or not, in order;
// the names of sections never chosen (as their headers give them); names never looked up.
struct SearchRules {
    std::vector<LibrarySection> included;
    // Whether a name is one of those (none: no name is); asked once for each section and name
    // concerned, so that the rules need no list of their own.
    std::function<bool(const SymbolName&)> deleted;
    std::function<bool(const SymbolName&)> unsearched;
};

// The search: each name that a section refers to (its refer entries and the names its
// modification records use) and that no section loaded or chosen defines is looked up in the
// libraries in order, and the first library section that defines it is chosen, after every
// section chosen before it; the sections it needs are found the same way, until nothing more
// resolves. `loaded` are the sections loaded already, in load order; `libraries` the libraries'
// indexes, in the order searched. An index of what every library defines is built once, so the
// search is linear in the sections' names.
std::vector<ChosenSection>
searchLibraries(const std::vector<IndexedSection>& loaded,
                const std::vector<std::vector<IndexedSection>>& libraries,
                const SearchRules& rules = {});

} // namespace zendrel
