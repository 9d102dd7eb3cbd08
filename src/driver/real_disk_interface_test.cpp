#include "driver/real_disk_interface.hpp"

#include "common/limits.hpp"

#include <gtest/gtest.h>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#define ZENDREL_POSIX_TESTS 1
#endif

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <thread>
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

TEST_F(RealDisk, ReadsTheTextAsStoredUpToTheFirstCtrlZOrNul) {
    // Larger than one read, with every other byte value and CRs; a NUL or a Ctrl-Z ends it.
    std::string stored;
    for (int i = 0; i < 300000; ++i) {
        const auto c = static_cast<char>(i * 7 % 256);
        stored += c == '\0' || c == '\x1A' ? '\r' : c;
    }
    std::string contents = "what was there before";
    const struct {
        std::string tail;
        std::size_t kept;
    } cases[] = {{"", stored.size()},
                 {std::string("\0rest", 5), stored.size()},
                 {"\x1A" + std::string(70000, 'x'), stored.size()}};
    for (const auto& c : cases) {
        put("prog.obj", stored + c.tail);
        ASSERT_EQ(disk.readFile("prog.obj", contents, maximumInputText), ReadStatus::Read);
        EXPECT_TRUE(contents == stored.substr(0, c.kept));
    }
    put("early.obj", std::string("H\0\x1A", 3));
    ASSERT_EQ(disk.readFile("early.obj", contents, maximumInputText), ReadStatus::Read);
    EXPECT_EQ(contents, "H");
    put("empty.obj", "");
    ASSERT_EQ(disk.readFile("empty.obj", contents, maximumInputText), ReadStatus::Read);
    EXPECT_TRUE(contents.empty());
}

TEST_F(RealDisk, AMissingFileOrADirectoryCannotBeRead) {
    fs::create_directory("folder");
    std::string contents;
    EXPECT_EQ(disk.readFile("missing.obj", contents, 100), ReadStatus::CouldNotRead);
    EXPECT_EQ(disk.readFile("folder", contents, 100), ReadStatus::CouldNotRead);
    EXPECT_EQ(disk.readFile("", contents, 100), ReadStatus::CouldNotRead);
}

// A plain file over the limit is refused by its size, before it is read (a sparse terabyte
// fails at once); a file of the limit's size exactly is read.
TEST_F(RealDisk, APlainFileOverTheLimitIsRefusedByItsSize) {
    put("limit.obj", std::string(1000, 'H'));
    std::string contents;
    EXPECT_EQ(disk.readFile("limit.obj", contents, 1000), ReadStatus::Read);
    EXPECT_EQ(contents.size(), 1000U);
    EXPECT_EQ(disk.readFile("limit.obj", contents, 999), ReadStatus::TooLarge);
    { std::ofstream sparse("sparse.obj", std::ios::binary); }
    std::error_code error;
    fs::resize_file("sparse.obj", std::uintmax_t{1} << 40U, error);
    if (error) {
        GTEST_SKIP() << "no sparse file of 1 TB here: " << error.message();
    }
    EXPECT_EQ(disk.readFile("sparse.obj", contents, maximumInputText), ReadStatus::TooLarge);
}

// Any other file is read only as far as its text: /dev/zero gives none, /dev/urandom a little.
TEST_F(RealDisk, ADeviceIsReadOnlyAsFarAsItsTextOrTheLimit) {
    if (!fs::exists("/dev/zero")) {
        GTEST_SKIP() << "no /dev/zero";
    }
    std::string contents = "before";
    EXPECT_EQ(disk.readFile("/dev/zero", contents, maximumInputText), ReadStatus::Read);
    EXPECT_TRUE(contents.empty());
    if (fs::exists("/dev/urandom")) {
        EXPECT_EQ(disk.readFile("/dev/urandom", contents, maximumInputText), ReadStatus::Read);
        EXPECT_EQ(contents.find_first_of(std::string_view("\0\x1A", 2)), std::string::npos);
        EXPECT_LT(contents.size(), 65536U * 64);
    }
}

#ifdef ZENDREL_POSIX_TESTS
// A FIFO gives its text once, with no size to go by: the room it is read into grows up to the
// limit and no further, and what is kept holds little more than the text.
TEST_F(RealDisk, AFifoIsReadUpToTheLimitInRoomThatFitsItsText) {
    const std::string text(300000, 'T');
    struct Case {
        std::size_t limit;
        ReadStatus status;
    };
    for (const Case c : {Case{300000, ReadStatus::Read}, Case{299999, ReadStatus::TooLarge},
                         Case{std::size_t{1} << 20U, ReadStatus::Read}}) {
        ASSERT_EQ(::mkfifo("pipe.obj", 0600), 0);
        std::thread writer([&] {
            std::ofstream fifo("pipe.obj", std::ios::binary);
            fifo << text;
        });
        std::string contents;
        EXPECT_EQ(disk.readFile("pipe.obj", contents, c.limit), c.status) << c.limit;
        writer.join();
        fs::remove("pipe.obj");
        if (c.status == ReadStatus::Read) {
            EXPECT_EQ(contents, text) << c.limit;
            EXPECT_LE(contents.capacity(), text.size() + text.size() / 8 + 4096) << c.limit;
        } else {
            EXPECT_LE(contents.capacity(), c.limit) << c.limit;
        }
    }
}
#endif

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

// Both forms of replacement: the unnamed file (Linux) and the hidden named one used elsewhere.
// Whether the system can make a file without a name (where it cannot, both forms are named).
#ifdef O_TMPFILE
constexpr bool unnamedFiles = true;
#else
constexpr bool unnamedFiles = false;
#endif

TEST_F(RealDisk, EitherFormLeavesOnlyTheFileWhenCommittedAndTheEarlierOneUntil) {
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        RealDiskInterface form(unnamed);
        put("outfile", "earlier");
        const auto file = form.createReplacement("outfile");
        ASSERT_NE(file, nullptr);
        file->write(std::string(70000, 'r'));
        EXPECT_EQ(contentsOf("outfile"), "earlier");
        const std::vector<std::string> during = names();
        if (unnamed && unnamedFiles) {
            EXPECT_EQ(during, std::vector<std::string>{"outfile"}) << "the new file has a name";
        } else {
            ASSERT_EQ(during.size(), 2U);
            EXPECT_EQ(during[0].rfind(".outfile.", 0), 0U) << during[0];
            EXPECT_EQ(during[0].substr(during[0].size() - 4), ".tmp") << during[0];
        }
        EXPECT_EQ(file->commit(), WriteStatus::Written);
        EXPECT_EQ(contentsOf("outfile"), std::string(70000, 'r'));
        EXPECT_EQ(names(), std::vector<std::string>{"outfile"});
        // A target that does not exist yet, and one that is a directory.
        std::filesystem::remove("outfile");
        const auto first = form.createReplacement("outfile");
        ASSERT_NE(first, nullptr);
        first->write("first");
        EXPECT_EQ(first->commit(), WriteStatus::Written);
        EXPECT_EQ(contentsOf("outfile"), "first");
        fs::create_directory("folder");
        const auto onDirectory = form.createReplacement("folder");
        ASSERT_NE(onDirectory, nullptr);
        EXPECT_EQ(onDirectory->commit(), WriteStatus::CouldNotCreate);
        EXPECT_EQ(names(), (std::vector<std::string>{"folder", "outfile"}));
        fs::remove("folder");
    }
}

#ifdef ZENDREL_POSIX_TESTS
// Signals, users and descriptors as POSIX systems have them.

// SIGINT, SIGTERM and SIGHUP while a named replacement is incomplete: the process ends by the
// signal, and neither the hidden file nor any change to the earlier file is left.
TEST_F(RealDisk, AnInterruptionRemovesTheNamedReplacement) {
    put("outfile", "earlier");
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        EXPECT_EXIT(
            {
                RealDiskInterface named(false);
                const auto file = named.createReplacement("outfile");
                file->write("half of a report");
                std::raise(signalNumber);
            },
            ::testing::KilledBySignal(signalNumber), "");
        EXPECT_EQ(names(), std::vector<std::string>{"outfile"});
        EXPECT_EQ(contentsOf("outfile"), "earlier");
    }
}

// Only where the directory takes no new file; root may write any directory, so the test needs
// another user (the end-to-end case outfile_writable_in_closed_directory runs it as nobody).
TEST_F(RealDisk, AClosedDirectoryGetsTheWritableFileWrittenInPlace) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may write any directory";
    }
    put("outfile", "an earlier, longer report");
    fs::permissions("outfile", fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(".", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(replace("outfile", {"new"}), WriteStatus::Written);
    fs::permissions(".", fs::perms::owner_all);
    EXPECT_EQ(contentsOf("outfile"), "new");
    EXPECT_EQ(names(), std::vector<std::string>{"outfile"});
}

TEST_F(RealDisk, StandardInputIsKnownByAnyNameOfItsFile) {
    put("typed.txt", "1000\n");
    put("other.txt", "1000\n");
    const int saved = ::dup(STDIN_FILENO);
    ASSERT_GE(saved, 0);
    const int typed = ::open("typed.txt", O_RDONLY);
    ASSERT_GE(typed, 0);
    ASSERT_EQ(::dup2(typed, STDIN_FILENO), STDIN_FILENO);
    ::close(typed);
    fs::create_hard_link("typed.txt", "another-name.txt");
    EXPECT_TRUE(disk.isStandardInput("typed.txt"));
    EXPECT_TRUE(disk.isStandardInput("./another-name.txt"));
    EXPECT_TRUE(disk.isStandardInput("/dev/stdin"));
    EXPECT_TRUE(disk.isStandardInput("/proc/self/fd/0"));
    EXPECT_FALSE(disk.isStandardInput("other.txt"));
    EXPECT_FALSE(disk.isStandardInput("missing.txt"));
    EXPECT_FALSE(disk.isStandardInput("-"));
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
}

#endif

} // namespace
} // namespace zendrel
