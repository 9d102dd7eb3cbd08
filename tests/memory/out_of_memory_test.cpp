// Runs of the loader in which memory runs out at a chosen moment: every allocation from then on
// fails, as when the system has no more to give. This program replaces operator new for that, so
// it is a test program of its own, built without the sanitizers (which replace it too).
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "common/memory_disk.hpp"
#include "driver/loader.hpp"

namespace {

bool memoryShort = false;

} // namespace

// The blocks come from malloc and go back to free, which GCC, seeing operator new inlined into
// std::allocator, takes for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
    if (memoryShort) {
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t /*size*/) noexcept {
    std::free(block);
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t /*size*/) noexcept {
    std::free(block);
}

namespace zendrel {
namespace {

// A console whose room is taken before the run, so that writing to it allocates nothing.
class RoomyConsole final : public std::streambuf {
  public:
    RoomyConsole() { text.reserve(1 << 16); }
    std::string text;

  protected:
    int_type overflow(int_type c) override {
        if (text.size() == text.capacity()) {
            return traits_type::eof();
        }
        text += traits_type::to_char_type(c);
        return c;
    }
};

// The disk of the tests, on which memory runs out right after a file is read or right after the
// report has taken the earlier one's place.
class DiskRunningShort final : public MemoryDisk {
  public:
    std::string shortAfterReading; // the file after whose read memory runs out
    bool shortAfterCommit = false;

    ReadResult readFile(const std::string& path, std::size_t limit) override {
        ReadResult read = MemoryDisk::readFile(path, limit);
        memoryShort = memoryShort || path == shortAfterReading;
        return read;
    }

  protected:
    WriteStatus commitFile(const std::string& path, std::string contents) override {
        const WriteStatus status = MemoryDisk::commitFile(path, std::move(contents));
        memoryShort = memoryShort || shortAfterCommit;
        return status;
    }
};

struct Outcome {
    int status = 0;
    std::string console;
    std::string errors;
};

Outcome run(DiskRunningShort& disk, const std::vector<std::string>& arguments) {
    RoomyConsole console;
    RoomyConsole errors;
    std::ostream consoleStream(&console);
    std::ostream errorStream(&errors);
    std::istringstream keyboard;
    Outcome outcome;
    try {
        outcome.status = runLoader(arguments, keyboard, consoleStream, disk, errorStream).status;
    } catch (...) {
        memoryShort = false;
        ADD_FAILURE() << "the run let an exception out";
        return outcome;
    }
    memoryShort = false;
    outcome.console = console.text;
    outcome.errors = errors.text;
    return outcome;
}

const char* const banner = "SIC/XE Linker/Loader Version 1.0\n"
                           "zendrel: links and loads SIC/XE object programs\n\n"
                           "Using starting address: 0\n";
const char* const noMemory =
    "zendrel: error: out of memory: the system could not give the run the memory it needed\n";

// Memory gone while pass 1 reads: the failure is reported with a line that needs none, and the
// earlier report stays.
TEST(OutOfMemory, AFailureIsReportedWithoutMemory) {
    DiskRunningShort disk;
    disk.files["outfile"] = "the earlier report";
    disk.files["prog.obj"] = "HPROG  000000000003\nT00000003AB0000\nE\n";
    disk.shortAfterReading = "prog.obj";
    const Outcome outcome = run(disk, {"prog.obj", "-a", "0"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.console, std::string(banner) + "Error: std::bad_alloc (Pass 1)\n");
    EXPECT_EQ(outcome.errors, noMemory);
    EXPECT_EQ(disk.files["outfile"], "the earlier report");
}

// Once the report has taken the earlier one's place, nothing is left that needs memory: the
// warnings and the listing are out or ready before, and the run ends with Done.
TEST(OutOfMemory, NothingFailsOnceTheReportIsInPlace) {
    DiskRunningShort disk;
    disk.files["prog.obj"] = "HPROG  000000000003\nR02PROG  \nT00000003AB0000\nM00000104+02\n"
                             "T00000101G1\nE\n";
    disk.shortAfterCommit = true;
    const Outcome outcome = run(disk, {"prog.obj", "-a", "0", "--relocations"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.console, std::string(banner) +
                                   "Writing output to \"outfile\"...\n"
                                   "PROG   prog.obj:4: 0001 04 +PROG   0000: 0000 -> 0000\n"
                                   "Done.\n");
    EXPECT_NE(outcome.errors.find("prog.obj:5:10: warning: not a hex digit"), std::string::npos);
    EXPECT_EQ(disk.files.count("outfile"), 1U);
}

} // namespace
} // namespace zendrel
