#include "objfile/run_state.hpp"

namespace zendrel {

void RunState::release() {
    std::string().swap(fileBuffer);
    for (auto& section : SectionList) {
        section.reset();
    }
    SectionList.clear();
    SectionList.shrink_to_fit();
    ExternalSymbolTable.release();
}

} // namespace zendrel
