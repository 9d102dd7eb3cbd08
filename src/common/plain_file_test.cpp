#include "common/plain_file.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace zendrel {
namespace {

// A plain file is refused by its size, whatever its text; read, it gives its text up to and with
// the first Ctrl-Z or NUL, and tells of what follows that stop: how many bytes, and whether they
// are more than padding (stops, blanks and line ends).
TEST(PlainFile, ReadGivesTheTextWithItsStopAndTellsWhatFollows) {
    using namespace std::string_literals;
    const struct {
        std::string bytes;
        std::size_t limit;
        std::string contents;
        std::uint64_t dropped;
        ReadStatus status;
        char stop;
        bool text;
    } cases[] = {
        {"HA\nE\n", 5, "HA\nE\n", 0, ReadStatus::Read, '\0', false},
        {"HA\nE\n", 4, "", 0, ReadStatus::TooLarge, '\0', false},
        {"HA\n\0E\n"s, 5, "", 0, ReadStatus::TooLarge, '\0', false}, // the size counts
        {"", 0, "", 0, ReadStatus::Read, '\0', false},
        {"HA\n\0E\n"s, 6, "HA\n\0"s, 2, ReadStatus::Read, '\0', true},
        {"HA\n\x1A\x1A\r\n \t\0"s, 100, "HA\n\x1A", 6, ReadStatus::Read, '\x1A', false},
        {"HA\n\x1A\0E"s, 100, "HA\n\x1A", 2, ReadStatus::Read, '\x1A', true},
        {"HA\n\0\x1A"s, 100, "HA\n\0"s, 1, ReadStatus::Read, '\0', false},
        {"HA\n\x1A", 100, "HA\n\x1A", 0, ReadStatus::Read, '\x1A', false},
        {"\x1AHA\n", 100, "\x1A", 3, ReadStatus::Read, '\x1A', true},
    };
    for (const auto& c : cases) {
        const ReadResult read = readOfPlainFile(c.bytes, c.limit);
        EXPECT_EQ(read.status, c.status) << c.bytes << " " << c.limit;
        EXPECT_EQ(read.contents, c.contents) << c.bytes << " " << c.limit;
        EXPECT_EQ(read.dropped.stop, c.stop) << c.bytes << " " << c.limit;
        EXPECT_EQ(read.dropped.bytes, c.dropped) << c.bytes << " " << c.limit;
        EXPECT_EQ(read.dropped.text, c.text) << c.bytes << " " << c.limit;
    }
}

} // namespace
} // namespace zendrel
