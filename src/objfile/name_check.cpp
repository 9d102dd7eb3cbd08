/*
 * Scans a name from the left and returns at the first slip, with its column and a message quoting
 * the whole name.
 */
#include "objfile/name_check.hpp"

#include <string>

#include "common/messages.hpp"

namespace zendrel {

std::optional<RecordWarning> checkName(std::string_view name, std::uint32_t column) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Unsigned, so that UTF-8 bytes from 0x80 up are not negative and taken for control
        // characters.
        const auto c = static_cast<unsigned char>(name[i]);
        const char* what = nullptr;
        // Tested before the control characters, whose range includes the tab.
        if (c == '\t') {
            what = message::tabInName;
        } else if (c < 0x20 || c == 0x7F) {
            what = message::controlInName;
        } else if (c == ' ' && name.find_first_not_of(' ', i) != std::string_view::npos) {
            what = message::blankInName;
        }
        if (what != nullptr) {
            return RecordWarning{column + static_cast<std::uint32_t>(i),
                                 std::string(what) + "'" + std::string(name) +
                                     "': it is part of the name"};
        }
    }
    return std::nullopt;
}

} // namespace zendrel
