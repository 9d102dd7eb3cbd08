#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "objfile/control_section.hpp"

namespace zendrel {

// Everything one run of the loader shares between its passes. The driver owns one; every test and
// fuzz input starts from a fresh one.
struct RunState {
    RunState() = default;
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;
    RunState(RunState&&) = delete;
    RunState& operator=(RunState&&) = delete;
    ~RunState() { release(); }

    // Destroys every section in list order, then the list; then every table entry in list order,
    // then the table.
    void release();

    std::int32_t startAddress = 0;
    std::int32_t nextSectionAddress = 0;
    std::int32_t executionAddress = 0;
    std::int32_t currentPass = 0;
    SymbolTable ExternalSymbolTable;
    std::vector<std::unique_ptr<ControlSection>> SectionList;
    // Sum of the lengths of every section in SectionList: where the next section lands in the
    // memory image, counted from startAddress.
    std::int64_t packedLength = 0;
    // The bytes of the file being read. Kept from one file to the next, so that each file is read
    // into the memory of the one before instead of into memory fresh from the system.
    std::string fileBuffer;
};

} // namespace zendrel
