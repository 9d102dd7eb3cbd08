// The loader commands as pass 1 applies them, each once, where a name is read: a section that a
// DELETE names is never read, a name that CHANGE commands rename enters the table, its section
// and the modification records that use it under its last new name, and a NOCALL name that no
// section defines, once every section is loaded, enters the table as left unresolved on purpose.
// Each kind is an open-addressed index of the commands' places, their names read from the kept
// text of the commands files (a slot of four bytes, eight for a CHANGE), so that a command costs
// the same however many there are, and little beside its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "objfile/library_search.hpp"
#include "objfile/link_requests.hpp"
#include "objfile/symbol_name.hpp"

namespace zendrel {

struct RunState;

class NameCommands {
  public:
    NameCommands() = default;
    // The commands of `requests`, read from the commands files `state` keeps (which must keep them
    // as long as these are used).
    NameCommands(const RunState& state, const LinkRequests& requests);

    // Whether any command is there at all.
    [[nodiscard]] bool empty() const {
        return deleted_.empty() && renamed_.empty() && nocalls_.empty();
    }

    // Whether a DELETE names the section whose header gives `name` (as the file gives it).
    [[nodiscard]] bool deletes(const SymbolName& name) const;

    // What the CHANGE commands make of a name as a record gives it: they apply in order, each to
    // the name the ones before it left (CHANGE A,B then CHANGE B,C call A and B both C); `change`
    // is the place of the CHANGE that gave the last name (at its first name), `toPlace` that of
    // the name it gave.
    struct Rename {
        SymbolName to;
        CommandPlace change;
        CommandPlace toPlace;
    };
    [[nodiscard]] bool renames() const { return !renamed_.empty(); }
    // The rename of `name`, or none when it keeps its name.
    [[nodiscard]] std::optional<Rename> renameOf(const SymbolName& name) const;
    // The name `name` is entered under.
    [[nodiscard]] SymbolName nameOf(const SymbolName& name) const;
    // The CHANGE whose new name `name` is (the first such in order), or none. (A walk over every
    // rename: it is asked only for a failure.)
    [[nodiscard]] std::optional<Rename> renameInto(const SymbolName& name) const;

    // Whether a NOCALL names `name` (as renamed: NOCALL names the name a CHANGE gives).
    [[nodiscard]] bool leftUnresolved(const SymbolName& name) const;
    // The NOCALL names in the order given, each once, each given to `take`.
    template <typename Take> void forEachNocall(Take take) const {
        for (const CommandPlace line : nocallLines_) {
            forEachNameOf(line, [&](const SymbolName& name, CommandPlace place) {
                if (firstNocallPlace(name) == place) {
                    take(name);
                }
            });
        }
    }

    // A definition that entered the table under the name the CHANGE commands give `from`: a
    // second entry of that name is then that CHANGE's fault.
    void enteredRenamed(const SymbolName& from);
    // Whether a definition entered under `name` was given it by a CHANGE. (A walk over every
    // rename: it is asked only for a failure.)
    [[nodiscard]] bool wasEnteredRenamed(const SymbolName& name) const;

    // For the library step's check of the commands against what the files hold: the slot of
    // the DELETE of section `name`, or of the CHANGE commands of `name` (CHANGE name,name too),
    // or `noSlot`; how many slots each kind has; how many NOCALL names there are.
    static constexpr std::size_t noSlot = static_cast<std::size_t>(-1);
    [[nodiscard]] std::size_t deleteSlot(const SymbolName& name) const;
    [[nodiscard]] std::size_t changeSlot(const SymbolName& name) const;
    [[nodiscard]] std::size_t deleteSlots() const { return deleted_.size(); }
    [[nodiscard]] std::size_t changeSlots() const { return renamed_.size(); }
    [[nodiscard]] std::size_t nocallNames() const { return nocallNames_; }
    // The slot of the NOCALL name `name`, or `noSlot`; how many slots they have.
    [[nodiscard]] std::size_t nocallSlot(const SymbolName& name) const;
    [[nodiscard]] std::size_t nocallSlots() const { return nocalls_.size(); }

  private:
    static constexpr std::uint32_t none = 0xFFFFFFFFU;

    [[nodiscard]] SymbolName nameAt(std::uint32_t at) const;
    [[nodiscard]] std::uint32_t toPlaceOf(std::uint32_t change) const;
    // The slot of `name` in `slots`, whose entries are places of names: the one that holds it or
    // the empty one where it goes.
    [[nodiscard]] std::size_t slotOf(const std::vector<std::uint32_t>& slots,
                                     const SymbolName& name) const;
    [[nodiscard]] CommandPlace firstNocallPlace(const SymbolName& name) const;
    void forEachNameOf(CommandPlace line,
                       const std::function<void(const SymbolName&, CommandPlace)>& take) const;

    const RunState* state_ = nullptr;
    std::uint64_t key_ = 0;
    // The places of the DELETE names, each name once.
    std::vector<std::uint32_t> deleted_;
    // For each name a CHANGE renames, the place of that CHANGE (at the renamed name) and the
    // place of the CHANGE whose new name it ends as (`none`: renamed back to itself), and whether
    // a definition entered under it.
    std::vector<std::uint32_t> renamed_;
    std::vector<std::uint32_t> renamedTo_;
    std::vector<bool> entered_;
    // The places of the NOCALL names, each name once (where first given), and of the NOCALL
    // commands, in order.
    std::vector<std::uint32_t> nocalls_;
    std::vector<CommandPlace> nocallLines_;
    std::size_t nocallNames_ = 0;
};

// What the commands found in the files: a mark for each DELETE that names a section, and for
// each CHANGE that names a name some section's records give (both as the files give them,
// deleted sections included), each by its slot in the commands' indexes.
// And a mark for each NOCALL name that a section loaded needs (the name it is entered under),
// which alone is entered in the table as left unresolved: pass 2 looks up no other.
struct CommandsFound {
    std::vector<bool> deleted;
    std::vector<bool> changed;
    std::vector<bool> needed;
    std::size_t neededNames = 0;

    CommandsFound() = default;
    explicit CommandsFound(const NameCommands& commands)
        : deleted(commands.deleteSlots(), false), changed(commands.changeSlots(), false),
          needed(commands.nocallSlots(), false) {}

    // `section` is loaded; its names are those the reader entered (`renamed`) or as the file
    // gives them.
    void markNeeds(const NameCommands& commands, const IndexedSection& section, bool renamed) {
        if (needed.empty()) {
            return;
        }
        for (const NamedLine& named : section.needed()) {
            const std::size_t slot =
                commands.nocallSlot(renamed ? named.name : commands.nameOf(named.name));
            if (slot != NameCommands::noSlot && !needed[slot]) {
                needed[slot] = true;
                ++neededNames;
            }
        }
    }

    // `section`, of an input file, as the files give it: deleted, or loaded.
    void markInput(const NameCommands& commands, const IndexedSection& section) {
        mark(commands, std::span<const IndexedSection>(&section, 1));
        if (!commands.deletes(section.name)) {
            markNeeds(commands, section, false);
        }
    }

    void mark(const NameCommands& commands, std::span<const IndexedSection> sections) {
        for (const IndexedSection& section : sections) {
            if (const std::size_t slot = commands.deleteSlot(section.name);
                slot != NameCommands::noSlot) {
                deleted[slot] = true;
            }
            if (changed.empty()) {
                continue;
            }
            for (const NamedLine& named : section.names) {
                if (const std::size_t slot = commands.changeSlot(named.name);
                    slot != NameCommands::noSlot) {
                    changed[slot] = true;
                }
            }
        }
    }
};

} // namespace zendrel
