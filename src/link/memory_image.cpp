#include "link/memory_image.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "objfile/messages.hpp"

namespace zendrel {

std::unique_ptr<MemoryImage>
buildMemoryImage(const std::vector<std::unique_ptr<ControlSection>>& sections,
                 std::int32_t startAddress) {
    auto image = std::make_unique<MemoryImage>();
    image->bytes.assign(static_cast<std::size_t>(memorySize), 0);
    image->states.assign(static_cast<std::size_t>(memorySize), ByteState::Outside);
    std::int64_t running = startAddress;
    for (const auto& section : sections) {
        const auto length = static_cast<std::size_t>(section->length);
        // Pass 1 refuses every section that would not fit; this keeps the copy inside the image
        // whatever built the list.
        if (running < 0 || running + section->length > memorySize ||
            length > section->bufferSize()) {
            throw std::runtime_error(message::sectionExceedsMemory + section->name);
        }
        const auto at = static_cast<std::ptrdiff_t>(running);
        const auto count = static_cast<std::ptrdiff_t>(length);
        std::copy_n(section->image.begin(), count, image->bytes.begin() + at);
        std::copy_n(section->byteState.begin(), count, image->states.begin() + at);
        running += section->length;
    }
    image->endAddress = running;
    return image;
}

} // namespace zendrel
