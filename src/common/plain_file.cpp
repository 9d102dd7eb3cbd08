/*
 * Refuses a file over the limit before looking for its text, and otherwise cuts it at the first
 * stop, passing the tail to droppedFrom.
 */
#include "common/plain_file.hpp"

#include <string>

#include "common/text_end.hpp"

namespace zendrel {

ReadResult readOfPlainFile(std::string_view fileBytes, std::size_t limit) {
    if (fileBytes.size() > limit) {
        return {ReadStatus::TooLarge, {}, {}, {}};
    }
    const std::size_t stop = textLength(fileBytes);
    if (stop == fileBytes.size()) {
        return {ReadStatus::Read, std::string(fileBytes), {}, {}};
    }
    return {ReadStatus::Read,
            std::string(fileBytes.substr(0, stop + 1)),
            droppedFrom(fileBytes.substr(stop)),
            {}};
}

// The stop itself is not counted: "\0E\n" gives 2 bytes.
DroppedText droppedFrom(std::string_view fromStop) {
    return {fromStop[0], fromStop.size() - 1, holdsText(fromStop.substr(1))};
}

} // namespace zendrel
