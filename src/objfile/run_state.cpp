#include "objfile/run_state.hpp"

#include <vector>

namespace zendrel {

EntryOrigin originOf(const RunState& state, const SymbolEntry& entry) {
    const SymbolOrigin origin = state.ExternalSymbolTable.originOf(entry);
    if (!origin.fromRecord() || origin.section >= state.SectionList.size()) {
        return {};
    }
    const ControlSection& section = *state.SectionList[origin.section];
    return {&section, origin.header ? section.headerLine : origin.line, origin.header};
}

void RunState::release() {
    for (auto& section : SectionList) {
        section.reset();
    }
    SectionList.clear();
    SectionList.shrink_to_fit();
    ExternalSymbolTable.release();
    // The swap gives back the capacity too, which clear() alone would keep.
    std::vector<SourceFile>().swap(files);
}

} // namespace zendrel
