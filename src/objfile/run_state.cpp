#include "objfile/run_state.hpp"

namespace zendrel {

void RunState::release() {
    for (auto& section : SectionList) {
        section.reset();
    }
    SectionList.clear();
    SectionList.shrink_to_fit();
    ExternalSymbolTable.release();
}

} // namespace zendrel
