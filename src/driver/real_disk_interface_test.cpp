#include "driver/real_disk_interface.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace zendrel {
namespace {

namespace fs = std::filesystem;

// A new directory of its own under the system's temporary directory, or an empty path.
fs::path makeScratchDirectory() {
    std::random_device seed;
    std::mt19937 generator(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate =
            fs::temp_directory_path() / ("zendrel-disk-" + std::to_string(generator()));
        if (fs::create_directory(candidate)) { // false when the name was taken
            return candidate;
        }
    }
    return {};
}

// Each test runs in a fresh temporary directory of its own, its working directory, and names
// files in it plainly, as the loader names "outfile".
class RealDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        directory_ = makeScratchDirectory();
        ASSERT_FALSE(directory_.empty());
        previous_ = fs::current_path();
        fs::current_path(directory_);
    }
    void TearDown() override {
        if (!directory_.empty()) {
            fs::current_path(previous_);
            fs::remove_all(directory_);
        }
    }

    static void put(const std::string& name, const std::string& contents) {
        std::ofstream(name, std::ios::binary) << contents;
    }
    static std::string contentsOf(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The names in the directory, sorted.
    [[nodiscard]] std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(directory_)) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    // Writes `pieces` to a replacement for `path` and commits it.
    WriteStatus replace(const std::string& path, const std::vector<std::string>& pieces) {
        const auto file = disk.createReplacement(path);
        if (!file) {
            ADD_FAILURE() << "no replacement for " << path;
            return WriteStatus::CouldNotCreate;
        }
        for (const std::string& piece : pieces) {
            file->write(piece);
        }
        return file->commit();
    }

    RealDiskInterface disk;

  private:
    fs::path directory_;
    fs::path previous_;
};

TEST_F(RealDisk, ReadsAFileWholeAsStored) {
    // Larger than one read, with every byte value, NUL, CR and Ctrl-Z included.
    std::string stored;
    for (int i = 0; i < 300000; ++i) {
        stored += static_cast<char>(i * 7 % 256);
    }
    put("prog.obj", stored);
    std::string contents = "what was there before";
    ASSERT_TRUE(disk.readFile("prog.obj", contents));
    EXPECT_TRUE(contents == stored);

    put("empty.obj", "");
    ASSERT_TRUE(disk.readFile("empty.obj", contents));
    EXPECT_TRUE(contents.empty());
}

TEST_F(RealDisk, AMissingFileOrADirectoryCannotBeRead) {
    fs::create_directory("folder");
    std::string contents;
    EXPECT_FALSE(disk.readFile("missing.obj", contents));
    EXPECT_FALSE(disk.readFile("folder", contents));
    EXPECT_FALSE(disk.readFile("", contents));
}

TEST_F(RealDisk, ACommittedReplacementCreatesOrReplacesTheFile) {
    EXPECT_EQ(replace("outfile", {"first\r\n"}), WriteStatus::Written);
    EXPECT_EQ(contentsOf("outfile"), "first\r\n");
    put("outfile", std::string(100000, 'x'));
    EXPECT_EQ(replace("outfile", {"sec", std::string("\0", 1), "", "nd"}), WriteStatus::Written);
    EXPECT_EQ(contentsOf("outfile"), std::string("sec\0nd", 6));
    EXPECT_EQ(replace("outfile", {}), WriteStatus::Written);
    EXPECT_EQ(contentsOf("outfile"), "");
    EXPECT_EQ(names(), std::vector<std::string>{"outfile"});
}

TEST_F(RealDisk, TheReplacementIsMadeBesideTheFileItReplaces) {
    fs::create_directory("sub");
    EXPECT_EQ(replace("sub/outfile", {"report"}), WriteStatus::Written);
    EXPECT_EQ(contentsOf("sub/outfile"), "report");
    EXPECT_EQ(names(), std::vector<std::string>{"sub"});
    EXPECT_EQ(std::distance(fs::directory_iterator("sub"), fs::directory_iterator()), 1);
}

TEST_F(RealDisk, UntilItIsCommittedTheEarlierFileStays) {
    put("outfile", "earlier");
    {
        const auto file = disk.createReplacement("outfile");
        ASSERT_NE(file, nullptr);
        file->write("half of a report");
        EXPECT_EQ(contentsOf("outfile"), "earlier");
    } // destroyed without a commit
    EXPECT_EQ(contentsOf("outfile"), "earlier");
    EXPECT_EQ(names(), std::vector<std::string>{"outfile"});
}

TEST_F(RealDisk, ADirectoryCannotBeReplaced) {
    fs::create_directory("outfile");
    put("outfile/kept", "kept");
    EXPECT_EQ(replace("outfile", {"report"}), WriteStatus::CouldNotCreate);
    EXPECT_TRUE(fs::is_directory("outfile"));
    EXPECT_EQ(contentsOf("outfile/kept"), "kept");
    EXPECT_EQ(names(), std::vector<std::string>{"outfile"});
}

} // namespace
} // namespace zendrel
