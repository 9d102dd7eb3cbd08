#include "report/output_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "common/memory_disk.hpp"
#include "test_helpers.hpp"

namespace zendrel {
namespace {

using testing::failureOf;

// The disk in memory, with replacement files that log every step taken on them, in order
// ("write a", "finish a", "place a", "settle a"), and fail the step of a file it is told to;
// what they are given never reaches the disk's files. A name starting with "/dev/" is written
// where it stands.
class StepDisk final : public MemoryDisk {
  public:
    std::vector<std::string> steps;
    std::set<std::string> failing; // "finish a", "place b"...

    std::unique_ptr<ReplacementFile> createReplacement(const std::string& path) override {
        return std::make_unique<File>(*this, path);
    }

  private:
    class File final : public ReplacementFile {
      public:
        File(StepDisk& disk, std::string name) : disk_(disk), name_(std::move(name)) {}
        void write(std::string_view /*text*/) override { disk_.steps.push_back("write " + name_); }
        WriteStatus finish() override { return step("finish", WriteStatus::CouldNotWrite); }
        WriteStatus place() override { return step("place", WriteStatus::CouldNotCreate); }
        void settle() override { step("settle", WriteStatus::Written); }
        [[nodiscard]] bool writtenWhereItStands() const override {
            return name_.rfind("/dev/", 0) == 0;
        }
        [[nodiscard]] std::string failureReason() const override { return "Injected"; }

      private:
        WriteStatus step(const std::string& what, WriteStatus failure) {
            disk_.steps.push_back(what + " " + name_);
            return disk_.failing.contains(what + " " + name_) ? failure : WriteStatus::Written;
        }
        StepDisk& disk_;
        std::string name_;
    };
};

// Every file that replaces another is written and finished before any file written where it
// stands is written, and none is placed before every one is finished; the places come together,
// then the settling. A failure at any step before the places leaves every file unplaced; a place
// that fails stops the others, and the ones placed before it are settled.
TEST(CommitOutputFiles, FinishesEveryFileBeforeAnyTakesItsPlace) {
    struct Case {
        const char* failing;
        const char* message;
        std::vector<std::string> steps;
    };
    const std::vector<std::string> prepared = {"write outfile",  "finish outfile",
                                               "write x.obj",    "finish x.obj",
                                               "write /dev/tty", "finish /dev/tty"};
    const std::vector<std::string> placed = {"place outfile",  "place x.obj",  "place /dev/tty",
                                             "settle outfile", "settle x.obj", "settle /dev/tty"};
    std::vector<std::string> whole = prepared;
    whole.insert(whole.end(), placed.begin(), placed.end());
    const std::vector<Case> cases = {
        {"", "(none)", whole},
        {"finish x.obj",
         "Could not write output file",
         {"write outfile", "finish outfile", "write x.obj", "finish x.obj"}},
        {"finish outfile", "Could not write output file", {"write outfile", "finish outfile"}},
        {"finish /dev/tty", "Could not write output file", prepared},
        {"place x.obj",
         "Could not create output file",
         {"write outfile", "finish outfile", "write x.obj", "finish x.obj", "write /dev/tty",
          "finish /dev/tty", "place outfile", "place x.obj", "settle outfile"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        StepDisk disk;
        if (*c.failing != '\0') {
            disk.failing.insert(c.failing);
        }
        std::vector<PendingOutput> outputs;
        // The device first among the outputs: it is written last all the same.
        for (const char* name : {"/dev/tty", "outfile", "x.obj"}) {
            outputs.push_back({name, prepareOutputFile(disk, name),
                               [](ReplacementFile& file) { file.write("text"); }});
        }
        std::rotate(outputs.begin(), outputs.begin() + 1, outputs.end());
        std::string failedFile;
        std::string message = "(none)";
        try {
            commitOutputFiles(disk, outputs);
        } catch (const Failure& failure) {
            message = failure.what();
            failedFile = failure.diagnostic.file;
        }
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(disk.steps, c.steps);
        if (*c.failing != '\0') {
            EXPECT_EQ(failedFile,
                      std::string(c.failing).substr(std::string(c.failing).find(' ') + 1));
        }
    }
}

} // namespace
} // namespace zendrel
