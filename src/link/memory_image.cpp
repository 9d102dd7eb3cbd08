#include "link/memory_image.hpp"

#include <algorithm>
#include <string>

#include "common/failure.hpp"
#include "common/messages.hpp"

namespace zendrel {

std::unique_ptr<MemoryImage>
buildMemoryImage(const std::vector<std::unique_ptr<ControlSection>>& sections,
                 std::int32_t startAddress) {
    auto image = std::make_unique<MemoryImage>();
    image->bytes = ZeroedArray<std::uint8_t>(static_cast<std::size_t>(memorySize));
    image->states = ZeroedArray<ByteState>(static_cast<std::size_t>(memorySize));
    std::int64_t running = startAddress;
    for (const auto& section : sections) {
        const auto length = static_cast<std::size_t>(section->length);
        // Pass 1 refuses every section that would not fit; this keeps the copy inside the image
        // whatever built the list.
        if (running < 0 || running + section->length > memorySize ||
            length > section->image.storedSize() || length > section->byteState.storedSize()) {
            Failure failure = namedFailure(message::sectionExceedsMemory, section->name.view());
            failure.diagnostic.kind = DiagnosticKind::SectionExceedsMemory;
            throw failure;
        }
        const auto at = static_cast<std::size_t>(running);
        image->sectionStarts.push_back(running);
        std::copy_n(section->image.data(), length, image->bytes.data() + at);
        std::copy_n(section->byteState.data(), length, image->states.data() + at);
        running += section->length;
    }
    image->endAddress = running;
    return image;
}

} // namespace zendrel
