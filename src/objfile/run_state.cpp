/*
 * Frees a run's sections, symbol table and file bytes, in that order.
 */
#include "objfile/run_state.hpp"

#include <vector>

namespace zendrel {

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
