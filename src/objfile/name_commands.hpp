// The loader commands as pass 1 applies them, each once, where a name is read: a section that a
// DELETE names is never read, a name that CHANGE commands rename enters the table, its section
// and the modification records that use it under its last new name, and a NOCALL name that no
// section defines, once every section is loaded, enters the table as left unresolved on purpose.
// Each kind is a hash set or map, so that a command costs the same however many there are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "objfile/link_requests.hpp"
#include "objfile/symbol_name.hpp"
#include "objfile/symbol_table.hpp"

namespace zendrel {

class NameCommands {
  public:
    NameCommands();
    explicit NameCommands(const LinkRequests& requests);

    // Whether any command is there at all.
    [[nodiscard]] bool empty() const {
        return deleted_.empty() && renamed_.empty() && nocalls_.empty();
    }

    // Whether a DELETE names the section whose header gives `name` (as the file gives it).
    [[nodiscard]] bool deletes(const SymbolName& name) const {
        return !deleted_.empty() && deleted_.contains(name);
    }

    // What the CHANGE commands make of a name as a record gives it: they apply in order, each to
    // the name the ones before it left (CHANGE A,B then CHANGE B,C call A and B both C), and
    // `command` is the position, among the CHANGE commands, of the one that gave the last name.
    struct Rename {
        SymbolName to;
        std::uint32_t command = 0;
    };
    [[nodiscard]] bool renames() const { return !renamed_.empty(); }
    // The rename of `name`, or nullptr when it keeps its name.
    [[nodiscard]] const Rename* renameOf(const SymbolName& name) const;
    // The name `name` is entered under.
    [[nodiscard]] SymbolName nameOf(const SymbolName& name) const {
        const Rename* rename = renameOf(name);
        return rename == nullptr ? name : rename->to;
    }
    // The CHANGE whose new name `name` is (the first such in order), or nullptr.
    [[nodiscard]] const Rename* renameInto(const SymbolName& name) const;
    // The CHANGE command at `command` among them, as it was given.
    [[nodiscard]] const LinkRequests::Change& change(std::uint32_t command) const {
        return changes_[command];
    }

    // Whether a NOCALL names `name` (as renamed: NOCALL names the name a CHANGE gives).
    [[nodiscard]] bool leftUnresolved(const SymbolName& name) const {
        return !nocalls_.empty() && nocalls_.contains(name);
    }
    // The NOCALL names in the order given, each once.
    [[nodiscard]] const std::vector<SymbolName>& nocalls() const { return nocallOrder_; }

    // A definition that entered the table under a name a CHANGE gave it: a second entry of the
    // name is then that CHANGE's fault.
    void enteredRenamed(const SymbolName& name) { renamedEntries_.insert(name); }
    [[nodiscard]] bool wasEnteredRenamed(const SymbolName& name) const {
        return !renamedEntries_.empty() && renamedEntries_.contains(name);
    }

  private:
    // Names hashed with the symbol table's secret key: no commands file can choose names that
    // all land in one bucket.
    struct Hash {
        std::uint64_t key = 0;
        std::size_t operator()(const SymbolName& name) const {
            return SymbolTable::hashName(name, key);
        }
    };
    using Set = std::unordered_set<SymbolName, Hash>;
    template <class Value> using Map = std::unordered_map<SymbolName, Value, Hash>;

    Set deleted_;
    Map<Rename> renamed_;
    Map<Rename> into_;
    std::vector<LinkRequests::Change> changes_;
    Set nocalls_;
    std::vector<SymbolName> nocallOrder_;
    Set renamedEntries_;
};

} // namespace zendrel
