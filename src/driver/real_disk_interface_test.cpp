#include "driver/real_disk_interface.hpp"

#include "common/limits.hpp"

#include <gtest/gtest.h>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#define ZENDREL_POSIX_TESTS 1
#ifdef __linux__
#include <sys/sysmacros.h> // makedev
#endif
#endif

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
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
    // Larger than one read, with every other byte value and CRs; a NUL or a Ctrl-Z ends it, and is
    // the last byte read.
    std::string stored;
    for (int i = 0; i < 300000; ++i) {
        const auto c = static_cast<char>(i * 7 % 256);
        stored += c == '\0' || c == '\x1A' ? '\r' : c;
    }
    const struct {
        std::string tail;
        std::size_t kept;
    } cases[] = {{"", stored.size()},
                 {std::string("\0rest", 5), stored.size() + 1},
                 {std::string(1, '\x1A').append(70000, 'x'), stored.size() + 1}};
    for (const auto& c : cases) {
        put("prog.obj", stored + c.tail);
        const ReadResult read = disk.readFile("prog.obj", maximumInputText);
        ASSERT_EQ(read.status, ReadStatus::Read);
        EXPECT_TRUE(read.contents == (stored + c.tail).substr(0, c.kept));
    }
    put("early.obj", std::string("H\0\x1A", 3));
    ReadResult read = disk.readFile("early.obj", maximumInputText);
    ASSERT_EQ(read.status, ReadStatus::Read);
    EXPECT_EQ(read.contents, std::string("H\0", 2));
    put("empty.obj", "");
    read = disk.readFile("empty.obj", maximumInputText);
    ASSERT_EQ(read.status, ReadStatus::Read);
    EXPECT_TRUE(read.contents.empty());
}

// What follows the stop in a plain file is counted, and told apart from padding; a file read
// without a stop has nothing after it.
TEST_F(RealDisk, APlainFileTellsWhatFollowsTheStop) {
    const struct {
        std::string bytes;
        std::uint64_t dropped;
        char stop;
        bool text;
    } cases[] = {
        {"HPROG\n", 0, '\0', false},
        {std::string("HPROG\n\0XYZ\n", 11), 4, '\0', true},
        {"HPROG\n\x1A\x1A\x1A\r\n", 4, '\x1A', false},
        // Past what the first read takes, the rest is read on and looked at.
        {"H\x1A" + std::string(200000, '\x1A') + "E", 200001, '\x1A', true},
        {"H\x1A" + std::string(200000, '\x1A'), 200000, '\x1A', false},
    };
    for (const auto& c : cases) {
        put("prog.obj", c.bytes);
        const ReadResult read = disk.readFile("prog.obj", maximumInputText);
        ASSERT_EQ(read.status, ReadStatus::Read);
        const DroppedText& dropped = read.dropped;
        EXPECT_EQ(dropped.stop, c.stop) << c.bytes.size();
        EXPECT_EQ(dropped.bytes, c.dropped) << c.bytes.size();
        EXPECT_EQ(dropped.text, c.text) << c.bytes.size();
    }
}

TEST_F(RealDisk, AMissingFileOrADirectoryCannotBeRead) {
    fs::create_directory("folder");
    EXPECT_EQ(disk.readFile("missing.obj", 100).status, ReadStatus::CouldNotRead);
    EXPECT_EQ(disk.readFile("folder", 100).status, ReadStatus::CouldNotRead);
    EXPECT_EQ(disk.readFile("", 100).status, ReadStatus::CouldNotRead);
}

// An input device's file is read whole, every byte as stored: no Ctrl-Z or NUL ends it, a file
// of the limit's size is read, one byte more is too large, and a block's end is no file's end.
TEST_F(RealDisk, ReadBytesGivesEveryByteWithinTheLimit) {
    std::string bytes("A\x1A\0B\r\n", 6);
    bytes += std::string(70000, 'z');
    put("device.in", bytes);
    const ReadResult read = disk.readBytes("device.in", bytes.size());
    EXPECT_EQ(read.status, ReadStatus::Read);
    EXPECT_EQ(read.contents, bytes);
    EXPECT_EQ(disk.readBytes("device.in", bytes.size() - 1).status, ReadStatus::TooLarge);
    const ReadResult missing = disk.readBytes("missing.in", 100);
    EXPECT_EQ(missing.status, ReadStatus::CouldNotRead);
    EXPECT_TRUE(missing.missing);
    fs::create_directory("folder");
    EXPECT_EQ(disk.readBytes("folder", 100).status, ReadStatus::CouldNotRead);
    put("empty.in", "");
    EXPECT_EQ(disk.readBytes("empty.in", 0).status, ReadStatus::Read);
}

// A library lookup takes a file of any kind (a link followed to one, a device), never a folder.
TEST_F(RealDisk, NamesAFileButNoFolder) {
    fs::create_directory("folder");
    put("file.obj", "H");
    EXPECT_TRUE(disk.namesFile("file.obj"));
    EXPECT_TRUE(disk.namesFile("./folder/../file.obj"));
    EXPECT_FALSE(disk.namesFile("folder"));
    EXPECT_FALSE(disk.namesFile("missing.obj"));
    EXPECT_FALSE(disk.namesFile("folder/missing.obj"));
    EXPECT_FALSE(disk.namesFile(""));
#ifdef ZENDREL_POSIX_TESTS
    fs::create_symlink("file.obj", "link.obj");
    fs::create_symlink("folder", "link-to-folder");
    EXPECT_TRUE(disk.namesFile("link.obj"));
    EXPECT_FALSE(disk.namesFile("link-to-folder"));
    EXPECT_TRUE(disk.namesFile("/dev/null"));
#endif
}

// A plain file over the limit is refused by its size, before it is read (a sparse terabyte
// fails at once); a file of the limit's size exactly is read.
TEST_F(RealDisk, APlainFileOverTheLimitIsRefusedByItsSize) {
    put("limit.obj", std::string(1000, 'H'));
    const ReadResult read = disk.readFile("limit.obj", 1000);
    EXPECT_EQ(read.status, ReadStatus::Read);
    EXPECT_EQ(read.contents.size(), 1000U);
    EXPECT_EQ(disk.readFile("limit.obj", 999).status, ReadStatus::TooLarge);
    { std::ofstream sparse("sparse.obj", std::ios::binary); }
    std::error_code error;
    fs::resize_file("sparse.obj", std::uintmax_t{1} << 40U, error);
    if (error) {
        GTEST_SKIP() << "no sparse file of 1 TB here: " << error.message();
    }
    EXPECT_EQ(disk.readFile("sparse.obj", maximumInputText).status, ReadStatus::TooLarge);
}

// Any other file is read only as far as its text: /dev/zero gives none (only the NUL that ends
// it), /dev/urandom a little.
TEST_F(RealDisk, ADeviceIsReadOnlyAsFarAsItsTextOrTheLimit) {
    if (!fs::exists("/dev/zero")) {
        GTEST_SKIP() << "no /dev/zero";
    }
    ReadResult read = disk.readFile("/dev/zero", maximumInputText);
    EXPECT_EQ(read.status, ReadStatus::Read);
    EXPECT_EQ(read.contents, std::string(1, '\0'));
    if (fs::exists("/dev/urandom")) {
        read = disk.readFile("/dev/urandom", maximumInputText);
        EXPECT_EQ(read.status, ReadStatus::Read);
        ASSERT_FALSE(read.contents.empty());
        EXPECT_EQ(read.contents.find_first_of(std::string_view("\0\x1A", 2)),
                  read.contents.size() - 1);
        EXPECT_LT(read.contents.size(), 65536U * 64);
    }
}

#ifdef ZENDREL_POSIX_TESTS
// A FIFO gives its text once, with no size to go by: the room it is read into grows up to the
// limit and no further, and what is kept holds little more than the text. A stop right past the
// limit still ends the text, and is kept with it.
TEST_F(RealDisk, AFifoIsReadUpToTheLimitInRoomThatFitsItsText) {
    struct Case {
        std::size_t limit;
        ReadStatus status;
        const char* stop;
    };
    for (const Case c : {Case{300000, ReadStatus::Read, ""}, Case{299999, ReadStatus::TooLarge, ""},
                         Case{std::size_t{1} << 20U, ReadStatus::Read, ""},
                         Case{300000, ReadStatus::Read, "\x1A"}}) {
        const std::string text = std::string(300000, 'T') + c.stop;
        ASSERT_EQ(::mkfifo("pipe.obj", 0600), 0);
        std::thread writer([&] {
            std::ofstream fifo("pipe.obj", std::ios::binary);
            fifo << text;
        });
        const ReadResult read = disk.readFile("pipe.obj", c.limit);
        EXPECT_EQ(read.status, c.status) << c.limit;
        writer.join();
        fs::remove("pipe.obj");
        if (c.status == ReadStatus::Read) {
            EXPECT_EQ(read.contents, text) << c.limit;
            EXPECT_LE(read.contents.capacity(), text.size() + text.size() / 8 + 4096) << c.limit;
        } else {
            EXPECT_LE(read.contents.capacity(), c.limit) << c.limit;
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
// Links, long names, signals, users and descriptors as POSIX systems have them.

// A name of 240 to 255 bytes works every time, in either form: the hidden name's part of it is
// shortened to keep the whole within 255 bytes, and never inside a UTF-8 character.
TEST_F(RealDisk, AnyNameTheFileSystemTakesCanBeReplacedAgainAndAgain) {
    std::string accented;
    while (accented.size() < 254) {
        accented += "\xC3\xA9"; // é
    }
    for (const std::string& name :
         {std::string(239, 'n'), std::string(240, 'n'), std::string(255, 'n'), accented}) {
        SCOPED_TRACE(name.size());
        for (const bool unnamed : {true, false}) {
            RealDiskInterface form(unnamed);
            for (const char* text : {"first", "second", "third"}) {
                const auto file = form.createReplacement(name);
                ASSERT_NE(file, nullptr) << form.failureReason();
                file->write(text);
                for (const std::string& present : names()) {
                    EXPECT_LE(present.size(), 255U);
                    if (present != name) { // the hidden one: "." and a whole-character prefix
                        const std::size_t cut = present.find('.', 1);
                        EXPECT_EQ(name.rfind(present.substr(1, cut - 1), 0), 0U) << present;
                        if (name == accented) {
                            EXPECT_EQ(cut % 2, 1U) << "a character cut in two: " << present;
                        }
                    }
                }
                EXPECT_EQ(file->commit(), WriteStatus::Written) << file->failureReason();
                EXPECT_EQ(contentsOf(name), text);
                EXPECT_EQ(names(), std::vector<std::string>{name});
            }
        }
        fs::remove(name);
    }
}

// Both names of the same file, through any spelling or link; a missing name is no file now, but
// the one file to be made under each of its spellings.
TEST_F(RealDisk, TheSameFileIsKnownByAnyNameOfIt) {
    put("prog.obj", "H");
    put("other.obj", "H");
    fs::create_directory("sub");
    fs::create_hard_link("prog.obj", "hard.obj");
    fs::create_symlink("prog.obj", "link.obj");
    fs::create_symlink("../link.obj", "sub/chain.obj");
    const auto same = [&](const char* first, const char* second) {
        return isSameIdentity(disk.identityOf(first), disk.identityOf(second));
    };
    for (const char* name :
         {"prog.obj", "./prog.obj", "sub/../prog.obj", "hard.obj", "link.obj", "sub/chain.obj"}) {
        EXPECT_TRUE(same(name, "prog.obj")) << name;
        EXPECT_TRUE(same("prog.obj", name)) << name;
    }
    EXPECT_FALSE(same("other.obj", "prog.obj"));
    EXPECT_FALSE(disk.identityOf("missing.obj").exists);
    EXPECT_TRUE(same("missing.obj", "sub/../missing.obj"));
    EXPECT_FALSE(same("prog.obj", "missing.obj"));
}

// For a process about to end by a signal that dumps core: no core file in the directory.
void leaveNoCoreFile() {
    struct rlimit none = {};
    ::setrlimit(RLIMIT_CORE, &none);
}

// Every signal whose default action ends the process, while a named replacement is incomplete:
// the process ends by the signal, and neither the hidden file nor any change to the earlier file
// is left. An ignored signal stays ignored: the run goes on to its commit.
TEST_F(RealDisk, EverySignalThatEndsTheProcessRemovesTheNamedReplacement) {
    put("outfile", "earlier");
    std::vector<int> signals = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1,
                                SIGUSR2, SIGALRM, SIGPIPE,   SIGXCPU, SIGXFSZ,
                                SIGSYS,  SIGPROF, SIGVTALRM, SIGABRT, SIGTRAP};
#ifdef SIGRTMIN
    // A real-time one too. (Not the last: qemu's user mode keeps the host's highest for itself, and
    // the test runs under it for the other processors.)
    signals.push_back(SIGRTMIN);
    signals.push_back(SIGRTMIN + 1);
#endif
    for (const int signalNumber : signals) {
        SCOPED_TRACE(signalNumber);
        EXPECT_EXIT(
            {
                leaveNoCoreFile();
                RealDiskInterface named(false);
                const auto file = named.createReplacement("outfile");
                file->write("half of a report");
                std::raise(signalNumber);
            },
            ::testing::KilledBySignal(signalNumber), "");
        EXPECT_EQ(names(), std::vector<std::string>{"outfile"});
        EXPECT_EQ(contentsOf("outfile"), "earlier");
    }
    EXPECT_EXIT(
        {
            std::signal(SIGUSR2, SIG_IGN);
            RealDiskInterface named(false);
            const auto file = named.createReplacement("outfile");
            file->write("the whole report");
            std::raise(SIGUSR2);
            std::exit(file->commit() == WriteStatus::Written ? 3 : 4);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(contentsOf("outfile"), "the whole report");
    EXPECT_EQ(names(), std::vector<std::string>{"outfile"});
}

// Several named replacements pending at once, some finished and some not: a signal removes
// every one of their hidden names, not only the last one made, and leaves the earlier files.
TEST_F(RealDisk, ASignalRemovesEveryPendingNamedReplacement) {
    for (const std::string name : {"outfile", "x.obj", "run.json"}) {
        put(name, "earlier");
    }
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        EXPECT_EXIT(
            {
                leaveNoCoreFile();
                RealDiskInterface named(false);
                std::vector<std::unique_ptr<ReplacementFile>> files;
                for (const std::string name : {"outfile", "x.obj", "run.json", "new.obj"}) {
                    files.push_back(named.createReplacement(name));
                    files.back()->write("new " + name);
                }
                static_cast<void>(files[0]->finish());
                static_cast<void>(files[2]->finish());
                std::raise(signalNumber);
            },
            ::testing::KilledBySignal(signalNumber), "");
        EXPECT_EQ(names(), (std::vector<std::string>{"outfile", "run.json", "x.obj"}));
        EXPECT_EQ(contentsOf("x.obj"), "earlier");
    }
    // A name renamed over its target, or removed, leaves the table: a later signal removes
    // only what is still pending, never a file that took a target's name.
    EXPECT_EXIT(
        {
            leaveNoCoreFile();
            RealDiskInterface named(false);
            EXPECT_EQ(replace("outfile", {"new"}), WriteStatus::Written);
            const auto pending = named.createReplacement("x.obj");
            std::raise(SIGTERM);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(names(), (std::vector<std::string>{"outfile", "run.json", "x.obj"}));
    EXPECT_EQ(contentsOf("outfile"), "new");
}

// The file a symbolic link finally names is replaced in its own directory (a relative link read
// from the link's directory), the links staying links; a dangling link creates the file it
// names; a loop fails with the system's reason and leaves everything as it was.
TEST_F(RealDisk, ALinkIsFollowedToTheFileItNamesAndStaysALink) {
    fs::create_directories("reports/old");
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        RealDiskInterface form(unnamed);
        put("reports/today.txt", "earlier");
        fs::create_symlink("reports/today.txt", "outfile");
        fs::create_symlink("../../outfile", "reports/old/chain");
        fs::create_symlink("chain", "reports/old/start");
        fs::create_symlink((fs::current_path() / "reports/today.txt").string(), "absolute");
        fs::create_symlink("reports/new.txt", "dangling");
        fs::create_symlink("loop-b", "loop-a");
        fs::create_symlink("loop-a", "loop-b");
        for (const char* name : {"outfile", "reports/old/start", "absolute"}) {
            SCOPED_TRACE(name);
            const auto file = form.createReplacement(name);
            ASSERT_NE(file, nullptr) << form.failureReason();
            file->write(name);
            EXPECT_EQ(file->commit(), WriteStatus::Written);
            EXPECT_EQ(contentsOf("reports/today.txt"), name);
        }
        EXPECT_EQ(replace("dangling", {"new"}), WriteStatus::Written);
        EXPECT_EQ(contentsOf("reports/new.txt"), "new");
        EXPECT_EQ(form.createReplacement("loop-a"), nullptr);
        EXPECT_EQ(form.failureReason(), std::strerror(ELOOP));
        for (const char* link : {"outfile", "reports/old/chain", "reports/old/start", "absolute",
                                 "dangling", "loop-a", "loop-b"}) {
            EXPECT_TRUE(fs::is_symlink(link)) << link;
            fs::remove(link);
        }
        EXPECT_EQ(names(), std::vector<std::string>{"reports"});
        EXPECT_EQ(std::distance(fs::directory_iterator("reports"), fs::directory_iterator()), 3);
        fs::remove("reports/new.txt");
    }
}

// A replaced file keeps its permission bits (a private report stays private) and, for root, its
// owner and group; a hard-linked file's other names keep the earlier report.
TEST_F(RealDisk, TheNewFileKeepsTheEarlierOnesModeAndOwner) {
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        RealDiskInterface form(unnamed);
        for (const mode_t mode : {0600, 0640, 0755, 0444, 0}) {
            SCOPED_TRACE(mode);
            put("outfile", "earlier");
            ASSERT_EQ(::chmod("outfile", mode), 0);
            EXPECT_EQ(replace("outfile", {"report"}), WriteStatus::Written);
            struct stat status = {};
            ASSERT_EQ(::stat("outfile", &status), 0);
            EXPECT_EQ(status.st_mode & 07777, mode);
            fs::remove("outfile");
        }
        put("outfile", "earlier");
        fs::create_hard_link("outfile", "other-name");
        EXPECT_EQ(replace("outfile", {"report"}), WriteStatus::Written);
        EXPECT_EQ(contentsOf("outfile"), "report");
        EXPECT_EQ(contentsOf("other-name"), "earlier");
        fs::remove("other-name");
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown("outfile", 65534, 65533), 0);
            EXPECT_EQ(replace("outfile", {"report"}), WriteStatus::Written);
            struct stat status = {};
            ASSERT_EQ(::stat("outfile", &status), 0);
            EXPECT_EQ(status.st_uid, 65534U);
            EXPECT_EQ(status.st_gid, 65533U);
        }
        fs::remove("outfile");
    }
}

// A FIFO is written where it stands, for the process that reads it, and stays a FIFO; one that
// nobody reads fails at once instead of waiting. A device (made here, as root) is written in
// place and stays a device.
TEST_F(RealDisk, AFileThatIsNoRegularFileIsWrittenWhereItStands) {
    ASSERT_EQ(::mkfifo("fifo", 0600), 0);
    EXPECT_EQ(disk.createReplacement("fifo"), nullptr);
    EXPECT_EQ(disk.failureReason(), std::strerror(ENXIO));
    const int reader = ::open("fifo", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(replace("fifo", {"report\r\n", "more"}), WriteStatus::Written);
    char got[64] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 12);
    EXPECT_EQ(std::string(got), "report\r\nmore");
    ::close(reader);
    EXPECT_TRUE(fs::is_fifo("fifo"));
    if (::geteuid() == 0 && ::mknod("null", S_IFCHR | 0666, makedev(1, 3)) == 0) {
        EXPECT_EQ(replace("null", {"report"}), WriteStatus::Written);
        EXPECT_TRUE(fs::is_character_file("null"));
    }
}

// A name of the file standard output (or error) writes to, a regular file here, gets the report
// on that descriptor, after what was written there already: nothing is emptied or replaced.
TEST_F(RealDisk, TheFileOfStandardOutputOrErrorGetsTheReportOnItsDescriptor) {
    for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
        const std::string self = "/proc/self/fd/" + std::to_string(stream);
        const char* device = stream == STDOUT_FILENO ? "/dev/stdout" : "/dev/stderr";
        const int saved = ::dup(stream);
        ASSERT_GE(saved, 0);
        const int log = ::open("log", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(log, 0);
        ::dup2(log, stream);
        ::close(log);
        EXPECT_EQ(::write(stream, "console\n", 8), 8);
        std::vector<std::string> spellings = {"log", "./log"};
        for (const std::string& name : {std::string(device), self}) {
            if (fs::exists(name)) {
                spellings.push_back(name);
            }
        }
        std::string expected = "console\n";
        for (const std::string& name : spellings) {
            EXPECT_EQ(replace(name, {name, "|"}), WriteStatus::Written) << name;
            expected += name + "|";
        }
        ::dup2(saved, stream);
        ::close(saved);
        EXPECT_EQ(contentsOf("log"), expected);
        EXPECT_EQ(names(), std::vector<std::string>{"log"});
        fs::remove("log");
    }
}

// On a terminal the report's control characters (tab, CR and LF aside) show as '?': C0, DEL and
// C1, as a single byte or in UTF-8, also where a block of the report ends inside the character;
// a character cut short by the report's end is shown as it ends.
TEST_F(RealDisk, ATerminalGetsNoControlCharacter) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        GTEST_SKIP() << "no pseudo-terminal here";
    }
    const std::string terminal = ::ptsname(master);
    const int held = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(held, 0);
    struct termios raw = {};
    ASSERT_EQ(::tcgetattr(held, &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(held, TCSANOW, &raw), 0);
    EXPECT_EQ(replace(terminal, {std::string("A\x1B]0;x\x07\tB\x7F\0\r\n\xC2", 14),
                                 "\x9B|\x9B|\xE2\x82", "\xAC|\xC3\xA9\xE2\x82"}),
              WriteStatus::Written);
    const std::string expected = "A?]0;x?\tB??\r\n?|?|\xE2\x82\xAC|\xC3\xA9\xE2?";
    ::close(held);
    // With the terminal closed, the master reads what was written, then ends.
    std::string got;
    char buffer[64] = {};
    for (ssize_t read = 0; (read = ::read(master, buffer, sizeof buffer)) > 0;) {
        got.append(buffer, static_cast<std::size_t>(read));
    }
    EXPECT_EQ(got, expected);
    ::close(master);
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
