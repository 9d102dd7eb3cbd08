/*
 * Gathers, record by record, the symbol index and old field bytes that forEach later replays in
 * the same order.
 */
#include "link/applied_records.hpp"

namespace zendrel {

AppliedRecords::AppliedRecords(const RunState& state) {
    std::size_t records = 0;
    for (const auto& section : state.SectionList) {
        records += section->modifications.size();
    }
    symbols_.reserve(records);
    before_.reserve(records * 3); // a word's three bytes each, the usual field
}

void AppliedRecords::add(std::uint32_t symbolIndex, const std::uint8_t* before,
                         std::size_t byteCount) {
    symbols_.push_back(symbolIndex);
    // No length is kept: forEach steps by fieldBytes(halfBytes), so byteCount must equal that.
    before_.insert(before_.end(), before, before + byteCount);
}

} // namespace zendrel
