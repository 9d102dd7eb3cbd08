#include "objfile/name_commands.hpp"

#include "objfile/loader_commands.hpp"
#include "objfile/run_state.hpp"
#include "objfile/symbol_table.hpp"

namespace zendrel {

namespace {

std::uint64_t tableKey() {
    static const std::uint64_t key = SymbolTable().key();
    return key;
}

// Slots for `count` names: a quarter more than them (and one empty at least), so that a probe
// stays short while a slot costs little beside the command's text.
std::vector<std::uint32_t> slotsFor(std::size_t count, std::uint32_t empty) {
    return count == 0 ? std::vector<std::uint32_t>()
                      : std::vector<std::uint32_t>(count + count / 4 + 1, empty);
}

} // namespace

NameCommands::NameCommands(const RunState& state, const LinkRequests& requests)
    : state_(&state), key_(tableKey()) {
    deleted_ = slotsFor(requests.deletes.size(), none);
    for (const CommandPlace deletion : requests.deletes) {
        std::uint32_t& slot = deleted_[slotOf(deleted_, commandName(state, deletion))];
        if (slot == none) {
            slot = deletion.at;
        }
    }
    // From the last command to the first: a name that command k renames ends as what the
    // commands after it make of its new name, which the index already holds. Each command costs
    // one look-up, however many came before.
    renamed_ = slotsFor(requests.changes.size(), none);
    renamedTo_.assign(renamed_.size(), none);
    for (std::size_t k = requests.changes.size(); k-- > 0;) {
        const std::uint32_t change = requests.changes[k].at;
        const SymbolName from = nameAt(change);
        const SymbolName to = nameAt(toPlaceOf(change));
        if (from == to) {
            // Renames nothing, but is found by its name, as every CHANGE is.
            const std::size_t slot = slotOf(renamed_, from);
            if (renamed_[slot] == none) {
                renamed_[slot] = change;
            }
            continue;
        }
        const std::size_t later = slotOf(renamed_, to);
        const std::uint32_t last =
            renamed_[later] != none && renamedTo_[later] != none ? renamedTo_[later] : change;
        const std::size_t slot = slotOf(renamed_, from);
        renamed_[slot] = change;
        renamedTo_[slot] = nameAt(toPlaceOf(last)) == from ? none : last; // none: back to itself
    }
    if (!renamed_.empty()) {
        entered_.assign(renamed_.size(), false);
    }
    std::size_t names = 0;
    for (const CommandPlace line : requests.nocalls) {
        forEachNocallName(state, line, [&](const SymbolName&, CommandPlace) { ++names; });
    }
    nocalls_ = slotsFor(names, none);
    for (const CommandPlace line : requests.nocalls) {
        forEachNocallName(state, line, [&](const SymbolName& name, CommandPlace place) {
            std::uint32_t& slot = nocalls_[slotOf(nocalls_, name)];
            if (slot == none) {
                slot = place.at;
                ++nocallNames_;
            }
        });
    }
    nocallLines_ = requests.nocalls;
}

SymbolName NameCommands::nameAt(std::uint32_t at) const {
    return commandName(*state_, {at});
}

std::uint32_t NameCommands::toPlaceOf(std::uint32_t change) const {
    CommandPlace place{change};
    nextCommandName(*state_, place);
    return place.at;
}

std::size_t NameCommands::slotOf(const std::vector<std::uint32_t>& slots,
                                 const SymbolName& name) const {
    const std::uint64_t hash = SymbolTable::hashName(name, key_);
    auto slot = static_cast<std::size_t>((hash * slots.size()) >> 32U);
    while (slots[slot] != none && !(nameAt(slots[slot]) == name)) {
        slot = slot + 1 == slots.size() ? 0 : slot + 1;
    }
    return slot;
}

std::size_t NameCommands::deleteSlot(const SymbolName& name) const {
    if (deleted_.empty()) {
        return noSlot;
    }
    const std::size_t slot = slotOf(deleted_, name);
    return deleted_[slot] == none ? noSlot : slot;
}

std::size_t NameCommands::changeSlot(const SymbolName& name) const {
    if (renamed_.empty()) {
        return noSlot;
    }
    const std::size_t slot = slotOf(renamed_, name);
    return renamed_[slot] == none ? noSlot : slot;
}

std::size_t NameCommands::nocallSlot(const SymbolName& name) const {
    if (nocalls_.empty()) {
        return noSlot;
    }
    const std::size_t slot = slotOf(nocalls_, name);
    return nocalls_[slot] == none ? noSlot : slot;
}

bool NameCommands::deletes(const SymbolName& name) const {
    return !deleted_.empty() && deleted_[slotOf(deleted_, name)] != none;
}

std::optional<NameCommands::Rename> NameCommands::renameOf(const SymbolName& name) const {
    if (renamed_.empty()) {
        return std::nullopt;
    }
    const std::size_t slot = slotOf(renamed_, name);
    if (renamed_[slot] == none || renamedTo_[slot] == none) {
        return std::nullopt;
    }
    const std::uint32_t toPlace = toPlaceOf(renamedTo_[slot]);
    return Rename{nameAt(toPlace), {renamedTo_[slot]}, {toPlace}};
}

SymbolName NameCommands::nameOf(const SymbolName& name) const {
    const std::optional<Rename> rename = renameOf(name);
    return rename ? rename->to : name;
}

std::optional<NameCommands::Rename> NameCommands::renameInto(const SymbolName& name) const {
    std::optional<Rename> first;
    for (std::size_t slot = 0; slot < renamed_.size(); ++slot) {
        if (renamed_[slot] == none || renamedTo_[slot] == none) {
            continue;
        }
        const std::uint32_t toPlace = toPlaceOf(renamedTo_[slot]);
        if (nameAt(toPlace) == name && (!first || renamedTo_[slot] < first->change.at)) {
            first = Rename{name, {renamedTo_[slot]}, {toPlace}};
        }
    }
    return first;
}

bool NameCommands::leftUnresolved(const SymbolName& name) const {
    return !nocalls_.empty() && nocalls_[slotOf(nocalls_, name)] != none;
}

CommandPlace NameCommands::firstNocallPlace(const SymbolName& name) const {
    return {nocalls_[slotOf(nocalls_, name)]};
}

void NameCommands::forEachNameOf(
    CommandPlace line, const std::function<void(const SymbolName&, CommandPlace)>& take) const {
    forEachNocallName(*state_, line, take);
}

void NameCommands::enteredRenamed(const SymbolName& from) {
    if (!renamed_.empty()) {
        const std::size_t slot = slotOf(renamed_, from);
        if (renamed_[slot] != none) {
            entered_[slot] = true;
        }
    }
}

bool NameCommands::wasEnteredRenamed(const SymbolName& name) const {
    for (std::size_t slot = 0; slot < renamed_.size(); ++slot) {
        if (entered_[slot] && renamedTo_[slot] != none &&
            nameAt(toPlaceOf(renamedTo_[slot])) == name) {
            return true;
        }
    }
    return false;
}

} // namespace zendrel
