#include "driver/loader.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "virtual_disk.hpp"
#include "zendrel/version.hpp"

namespace zendrel {
namespace {

using testing::VirtualDisk;

const std::string banner = std::string("SIC/XE Linker/Loader Version ") + versionText +
                           "\nzendrel: links and loads SIC/XE object programs\n\n";

const char* const programReport = "Section      Symbol      Address     Length\r\n"
                                  "-------------------------------------------\r\n"
                                  "PROG                     1F00        0003\r\n"
                                  "             HERE        1F01\r\n"
                                  "-------------------------------------------\r\n"
                                  "\r\n"
                                  "Address      Contents\r\n"
                                  "-------------------------------\r\n"
                                  "1EF0         xxxxxxxx  xxxxxxxx  xxxxxxxx  xxxxxxxx\r\n"
                                  "1F00         AB1F01xx  xxxxxxxx  xxxxxxxx  xxxxxxxx\r\n"
                                  "1F10         xxxxxxxx  xxxxxxxx  xxxxxxxx  xxxxxxxx\r\n"
                                  "\r\n"
                                  "\r\n"
                                  "Program loaded at address: 1F00\r\n"
                                  "First executable instruction at: 1F01\r\n"
                                  "\r\n";

// One run in memory: the disk holds prog.obj (a section that patches itself) and whatever a
// test adds.
class Loader : public ::testing::Test {
  protected:
    Loader() {
        disk.files["prog.obj"] =
            "HPROG  000000000003\r\nDHERE  000001\r\nR02HERE  \r\nT00000003AB0000\r\n"
            "M00000104+02\r\nE000001\r\n";
    }
    int run(const std::vector<std::string>& arguments, const std::string& typed = "") {
        std::istringstream keyboard(typed);
        return runLoader(arguments, keyboard, console, disk);
    }

    VirtualDisk disk;
    std::ostringstream console;
};

TEST_F(Loader, WithoutArgumentsPrintsTheUsage) {
    EXPECT_EQ(run({}, "4000\n"), 0);
    EXPECT_EQ(console.str(),
              banner + "Usage: zendrel inputfile [inputfile [...]] [-a <address>]\n");
    EXPECT_TRUE(disk.reads.empty());
    EXPECT_EQ(disk.files.count("outfile"), 0U);
}

TEST_F(Loader, LinksTheFilesAndWritesTheReport) {
    EXPECT_EQ(run({"prog.obj", "-a", "1F00"}), 0);
    EXPECT_EQ(console.str(), banner + "Using starting address: 1f00\n"
                                      "Writing output to \"outfile\"...\n"
                                      "Done.\n");
    EXPECT_EQ(disk.files.at("outfile"), programReport);
}

TEST_F(Loader, RelocationsAreListedAfterTheReportWhichStaysTheSame) {
    EXPECT_EQ(run({"prog.obj", "--relocations", "-a", "1F00"}), 0);
    EXPECT_EQ(console.str(), banner + "Using starting address: 1f00\n"
                                      "Writing output to \"outfile\"...\n"
                                      "PROG   prog.obj:5: 1F01 04 +HERE   1F01: 0000 -> 1F01\n"
                                      "Done.\n");
    EXPECT_EQ(disk.files.at("outfile"), programReport);
}

TEST_F(Loader, NoRelocationListingAfterAFailure) {
    disk.files["bad.obj"] = "HBAD   000000000003\nM00000006+NOSUCH\nE\n";
    EXPECT_EQ(run({"--relocations", "prog.obj", "bad.obj", "-a", "1F00"}), 1);
    EXPECT_EQ(console.str(), banner + "Using starting address: 1f00\n"
                                      "Error: Unresolved External Symbol NOSUCH (Pass 2)\n");
}

TEST_F(Loader, AsksForTheStartAddressWhenNoOptionGivesOne) {
    EXPECT_EQ(run({"prog.obj"}, "\n\n   \n  1f00 trailing\n"), 0);
    EXPECT_EQ(console.str(), banner + "Starting address not given. Please Specify (in hex): "
                                      "Using starting address: 1f00\n"
                                      "Writing output to \"outfile\"...\n"
                                      "Done.\n");
    EXPECT_EQ(disk.files.at("outfile"), programReport);
}

TEST_F(Loader, NoNumberAtThePromptStartsAtZero) {
    for (const char* typed : {"", "prog\n"}) {
        console.str("");
        EXPECT_EQ(run({"prog.obj"}, typed), 0);
        EXPECT_NE(console.str().find("(in hex): Using starting address: 0\n"), std::string::npos)
            << console.str();
        EXPECT_NE(disk.files.at("outfile").find("Program loaded at address: 0000\r\n"),
                  std::string::npos);
    }
}

TEST_F(Loader, WithoutFilesTheReportIsEmpty) {
    EXPECT_EQ(run({"-a", "10"}), 0);
    EXPECT_EQ(disk.files.at("outfile"), "Section      Symbol      Address     Length\r\n"
                                        "-------------------------------------------\r\n"
                                        "-------------------------------------------\r\n"
                                        "\r\n"
                                        "Address      Contents\r\n"
                                        "-------------------------------\r\n"
                                        "0000         xxxxxxxx  xxxxxxxx  xxxxxxxx  xxxxxxxx\r\n"
                                        "0010         xxxxxxxx  xxxxxxxx  xxxxxxxx  xxxxxxxx\r\n"
                                        "0020         xxxxxxxx  xxxxxxxx  xxxxxxxx  xxxxxxxx\r\n"
                                        "\r\n"
                                        "\r\n"
                                        "Program loaded at address: 0010\r\n"
                                        "First executable instruction at: 0000\r\n"
                                        "\r\n");
}

TEST_F(Loader, AFailureIsReportedWithItsPassAndWritesNothing) {
    disk.files["unresolved.obj"] = "HMAIN  000000000003\nR02NOSUCH\nM00000006+02\nE\n";
    const struct {
        std::vector<std::string> arguments;
        const char* lines;
    } cases[] = {
        {{"missing.obj", "-a", "0"},
         "Using starting address: 0\nError: Could not read from specified file. (Pass 1)\n"},
        {{"prog.obj", "prog.obj", "-a", "0"},
         "Using starting address: 0\nError: Duplicate External Symbol PROG   (Pass 1)\n"},
        {{"prog.obj", "-a", "-10"},
         "Using starting address: fffffff0\n"
         "Error: Control Section Exceeds Memory PROG   (Pass 1)\n"},
        {{"prog.obj", "unresolved.obj", "-a", "0"},
         "Using starting address: 0\nError: Unresolved External Symbol NOSUCH (Pass 2)\n"},
    };
    for (const auto& c : cases) {
        console.str("");
        EXPECT_EQ(run(c.arguments), 1) << c.lines;
        EXPECT_EQ(console.str(), banner + c.lines);
        EXPECT_EQ(disk.files.count("outfile"), 0U) << c.lines;
    }
}

TEST_F(Loader, AReportThatCannotBeWrittenFailsInPassTwo) {
    disk.refuseReplacements();
    EXPECT_EQ(run({"prog.obj", "-a", "0"}), 1);
    EXPECT_EQ(console.str(), banner + "Using starting address: 0\n"
                                      "Writing output to \"outfile\"...\n"
                                      "Error: Could not create output file (Pass 2)\n");
}

} // namespace
} // namespace zendrel
