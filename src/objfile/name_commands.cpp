#include "objfile/name_commands.hpp"

namespace zendrel {

namespace {

std::uint64_t tableKey() {
    static const std::uint64_t key = SymbolTable().key();
    return key;
}

} // namespace

NameCommands::NameCommands()
    : deleted_(0, Hash{tableKey()}), renamed_(0, Hash{tableKey()}), into_(0, Hash{tableKey()}),
      nocalls_(0, Hash{tableKey()}), renamedEntries_(0, Hash{tableKey()}) {}

NameCommands::NameCommands(const LinkRequests& requests) : NameCommands() {
    for (const LinkRequests::Named& deletion : requests.deletes) {
        deleted_.insert(deletion.name);
    }
    // From the last command to the first: a name that command k renames ends as what the
    // commands after it make of its new name, which the map already holds. Each command costs
    // one look-up, however many came before.
    changes_ = requests.changes;
    const std::vector<LinkRequests::Change>& changes = changes_;
    for (std::size_t k = changes.size(); k-- > 0;) {
        const LinkRequests::Change& change = changes[k];
        if (change.from == change.to) {
            continue;
        }
        const auto later = renamed_.find(change.to);
        const Rename rename = later != renamed_.end()
                                  ? later->second
                                  : Rename{change.to, static_cast<std::uint32_t>(k)};
        if (rename.to == change.from) {
            renamed_.erase(change.from); // renamed back to itself
        } else {
            renamed_.insert_or_assign(change.from, rename);
        }
    }
    for (const auto& [from, rename] : renamed_) {
        const auto known = into_.find(rename.to);
        if (known == into_.end() || rename.command < known->second.command) {
            into_.insert_or_assign(rename.to, rename);
        }
    }
    for (const LinkRequests::Named& nocall : requests.nocalls) {
        if (nocalls_.insert(nocall.name).second) {
            nocallOrder_.push_back(nocall.name);
        }
    }
}

const NameCommands::Rename* NameCommands::renameOf(const SymbolName& name) const {
    if (renamed_.empty()) {
        return nullptr;
    }
    const auto found = renamed_.find(name);
    return found == renamed_.end() ? nullptr : &found->second;
}

const NameCommands::Rename* NameCommands::renameInto(const SymbolName& name) const {
    if (into_.empty()) {
        return nullptr;
    }
    const auto found = into_.find(name);
    return found == into_.end() ? nullptr : &found->second;
}

} // namespace zendrel
