#include "common/memory_disk.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace zendrel {
namespace {

// Each file reads as a plain file would on the real disk: refused by its size over the limit,
// its text cut at the first Ctrl-Z or NUL and what follows told of, and a reason for a name that
// is not there.
TEST(MemoryDisk, ReadsAsAPlainFileWould) {
    MemoryDisk disk;
    disk.files["plain"] = "HA\nE\n";
    disk.files["ctrlz"] = "HA\n\032E\n";
    disk.files["nul"] = std::string("HA\n\0\032E\n", 7);
    disk.files["empty"] = "";
    const struct {
        const char* name;
        std::size_t limit;
        ReadStatus status;
        std::string contents;
        std::string reason;
        std::uint64_t dropped;
    } cases[] = {
        {"plain", 5, ReadStatus::Read, "HA\nE\n", "", 0},
        {"plain", 4, ReadStatus::TooLarge, "", "", 0},
        {"ctrlz", 100, ReadStatus::Read, "HA\n\032", "", 2},
        {"nul", 100, ReadStatus::Read, std::string("HA\n\0", 4), "", 3},
        {"nul", 6, ReadStatus::TooLarge, "", "", 0}, // the size counts, not the text
        {"empty", 0, ReadStatus::Read, "", "", 0},
        {"gone", 100, ReadStatus::CouldNotRead, "", "No such file or directory", 0},
    };
    for (const auto& c : cases) {
        const ReadResult read = disk.readFile(c.name, c.limit);
        EXPECT_EQ(read.status, c.status) << c.name << " " << c.limit;
        EXPECT_EQ(read.contents, c.contents) << c.name << " " << c.limit;
        EXPECT_EQ(read.dropped.bytes, c.dropped) << c.name << " " << c.limit;
        EXPECT_EQ(read.dropped.text, c.dropped != 0) << c.name << " " << c.limit;
        EXPECT_EQ(read.reason, c.reason) << c.name << " " << c.limit;
        // The one file that cannot be read is one the disk does not hold.
        EXPECT_EQ(read.missing, c.status == ReadStatus::CouldNotRead) << c.name << " " << c.limit;
    }
}

// A replacement reaches the disk only when it is committed, whole; one destroyed before leaves
// the earlier file as it was.
TEST(MemoryDisk, AReplacementTakesThePlaceOfTheFileOnlyWhenCommitted) {
    MemoryDisk disk;
    disk.files["outfile"] = "earlier";
    {
        const auto dropped = disk.createReplacement("outfile");
        dropped->write("never");
    }
    EXPECT_EQ(disk.files["outfile"], "earlier");
    const auto file = disk.createReplacement("outfile");
    file->write("new ");
    file->write("report");
    EXPECT_EQ(disk.files["outfile"], "earlier");
    EXPECT_EQ(file->commit(), WriteStatus::Written);
    EXPECT_EQ(disk.files["outfile"], "new report");
}

// A name stands for the file it names with `./` and `sub/..` taken out, as a name of the real
// disk does; it exists when the disk holds a file of the name as written or so normalised. The
// name is never looked up anywhere but in the map.
TEST(MemoryDisk, ANameStandsForItsNormalisedForm) {
    MemoryDisk disk;
    disk.files["x.obj"] = "";
    disk.files["./odd.obj"] = ""; // held under an unnormalised name
    const struct {
        const char* name;
        const char* path;
        bool exists;
    } cases[] = {
        {"x.obj", "x.obj", true},
        {"./x.obj", "x.obj", true},
        {"sub/../x.obj", "x.obj", true},
        {"./sub/.././x.obj", "x.obj", true},
        {"dir/y.obj", "dir/y.obj", false},
        {"dir//y.obj", "dir/y.obj", false},
        {"./odd.obj", "odd.obj", true},
        {"odd.obj", "odd.obj", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        const FileIdentity identity = disk.identityOf(c.name);
        EXPECT_EQ(identity.path, c.path) << c.name;
        EXPECT_EQ(identity.exists, c.exists) << c.name;
        EXPECT_FALSE(identity.numbered) << c.name;
        EXPECT_FALSE(identity.discards) << c.name;
    }
    EXPECT_TRUE(isSameIdentity(disk.identityOf("x.obj"), disk.identityOf("sub/../x.obj")));
    EXPECT_TRUE(isSameIdentity(disk.identityOf("new.obj"), disk.identityOf("./new.obj")));
    EXPECT_FALSE(isSameIdentity(disk.identityOf("x.obj"), disk.identityOf("new.obj")));
}

// A library lookup finds a file by exactly the name readFile reads it by.
TEST(MemoryDisk, NamesAFileByTheNameItIsHeldUnder) {
    MemoryDisk disk;
    disk.files["libs/x.obj"] = "";
    EXPECT_TRUE(disk.namesFile("libs/x.obj"));
    EXPECT_FALSE(disk.namesFile("./libs/x.obj"));
    EXPECT_FALSE(disk.namesFile("libs"));
    EXPECT_FALSE(disk.namesFile(""));
}

} // namespace
} // namespace zendrel
