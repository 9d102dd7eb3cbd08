#include "driver/loader.hpp"

#include <gtest/gtest.h>

#include <ios>
#include <memory>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "link/relocation_listing.hpp"
#include "virtual_disk.hpp"
#include "zendrel/version.hpp"

namespace zendrel {
namespace {

using testing::VirtualDisk;

// The virtual disk, with one of its names standing for the file that standard input reads.
class DiskWithStandardInput final : public DiskInterface {
  public:
    DiskWithStandardInput(VirtualDisk& disk, std::string standardInput)
        : disk_(disk), standardInput_(std::move(standardInput)) {}
    ReadResult readFile(const std::string& path, std::size_t limit) override {
        return disk_.readFile(path, limit);
    }
    std::unique_ptr<ReplacementFile> createReplacement(const std::string& path) override {
        return disk_.createReplacement(path);
    }
    FileIdentity identityOf(const std::string& path) override { return disk_.identityOf(path); }
    bool isStandardInput(const std::string& path) override { return path == standardInput_; }

  private:
    // Not owned: the wrapped disk must outlive this one.
    VirtualDisk& disk_;
    std::string standardInput_;
};

// A console that takes nothing: every read fails as the real keyboard's does (an exception in
// the buffer), every write fails.
class BrokenConsole final : public std::streambuf {
  protected:
    // The istream turns this exception into its bad state. Returning end of file instead would
    // look like an empty keyboard, which is accepted and starts the program at zero.
    int_type underflow() override { throw std::ios_base::failure("read error"); }
    // No buffer is set up, so the first character written comes here, and end of file as the
    // answer puts the ostream into its bad state.
    int_type overflow(int_type /*c*/) override { return traits_type::eof(); }
};

const std::string banner = std::string("SIC/XE Linker/Loader Version ") + versionText +
                           "\nzendrel: links and loads SIC/XE object programs\n\n";

// The report for prog.obj loaded at 1F00. HERE is 1F00 + 1, and the dump has the program's
// sixteen-byte row with one row before and one after it; `xx` marks bytes that were not loaded.
// Its lines end in CR LF, the console's in LF.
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
        // The three bytes loaded are AB 00 00. The modification takes four half-bytes from offset
        // 1 and adds reference 02, HERE, which is 1F01 when the start is 1F00; that leaves AB 1F
        // 01. The end record gives offset 1 as the first instruction.
        disk.files["prog.obj"] =
            "HPROG  000000000003\r\nDHERE  000001\r\nR02HERE  \r\nT00000003AB0000\r\n"
            "M00000104+02\r\nE000001\r\n";
    }
    // Answers the prompt from `typed` and keeps only the status; a test that needs the rest of the
    // RunResult or a stream of its own calls runLoader.
    int run(const std::vector<std::string>& arguments, const std::string& typed = "") {
        std::istringstream keyboard(typed);
        return runLoader(arguments, keyboard, console, disk, errors).status;
    }

    VirtualDisk disk;
    std::ostringstream console;
    std::ostringstream errors;
};

// A run without arguments counts as a success. The typed 4000 must be ignored: the output ends
// with the usage line, without a prompt.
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
    // This record names its symbol directly instead of by a reference number, and no file defines
    // it. prog.obj has a modification that could be listed, so a partial listing would show in the
    // console text.
    disk.files["bad.obj"] = "HBAD   000000000003\nM00000006+NOSUCH\nE\n";
    EXPECT_EQ(run({"--relocations", "prog.obj", "bad.obj", "-a", "1F00"}), 1);
    EXPECT_EQ(console.str(), banner + "Using starting address: 1f00\n"
                                      "Error: Unresolved External Symbol NOSUCH (Pass 2)\n");
}

TEST_F(Loader, AsksForTheStartAddressWhenNoOptionGivesOne) {
    // Empty and blank lines are passed over without a second prompt, leading blanks are skipped,
    // and the number ends at the next blank.
    EXPECT_EQ(run({"prog.obj"}, "\n\n   \n  1f00 trailing\n"), 0);
    EXPECT_EQ(console.str(), banner + "Starting address not given. Please Specify (in hex): "
                                      "Using starting address: 1f00\n"
                                      "Writing output to \"outfile\"...\n"
                                      "Done.\n");
    EXPECT_EQ(disk.files.at("outfile"), programReport);
}

TEST_F(Loader, NoNumberAtThePromptStartsAtZero) {
    // An input that ends at once and a word that is no hex number both give zero; a read error is
    // a different case and fails the run.
    for (const char* typed : {"", "prog\n"}) {
        console.str("");
        EXPECT_EQ(run({"prog.obj"}, typed), 0);
        EXPECT_NE(console.str().find("(in hex): Using starting address: 0\n"), std::string::npos)
            << console.str();
        EXPECT_NE(disk.files.at("outfile").find("Program loaded at address: 0000\r\n"),
                  std::string::npos);
    }
}

// An unknown option is refused before any file is read and before the prompt, each one named,
// the closest option suggested when one is close; the usage line follows on the console.
TEST_F(Loader, AnUnknownOptionReadsNothingAndAsksNothing) {
    std::istringstream keyboard("1F00\n");
    const RunResult result =
        runLoader({"prog.obj", "--halp", "--frobnicate"}, keyboard, console, disk, errors);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(errors.str(), "zendrel: error: unknown option '--halp'; did you mean '--help'?\n"
                            "zendrel: error: unknown option '--frobnicate'\n");
    EXPECT_EQ(console.str(),
              banner + "Usage: zendrel inputfile [inputfile [...]] [-a <address>]\n");
    EXPECT_TRUE(disk.reads.empty());
    EXPECT_EQ(keyboard.tellg(), 0);
    // A file of such a name is an input as ever.
    disk.files["--halp"] = disk.files.at("prog.obj");
    errors.str("");
    EXPECT_EQ(run({"--halp", "-a", "1F00"}), 0) << errors.str();
}

// The arguments of a response file, read through the disk, are the run's; -q leaves on the
// console only what was asked for and a failure's line.
TEST_F(Loader, ResponseFilesAndQuiet) {
    disk.files["args.rsp"] = "prog.obj '-a' \"1F00\" --relocations -q";
    EXPECT_EQ(run({"@args.rsp"}), 0) << errors.str();
    EXPECT_EQ(console.str(), "PROG   prog.obj:5: 1F01 04 +HERE   1F01: 0000 -> 1F01\n");
    EXPECT_EQ(disk.files.at("outfile"), programReport);
    console.str("");
    EXPECT_EQ(run({"-q", "missing.obj", "-a", "0"}), 1);
    EXPECT_EQ(console.str(), "Error: Could not read from specified file. (Pass 1)\n");
    console.str("");
    EXPECT_EQ(run({"-q", "prog.obj"}, "1F00\n"), 0);
    EXPECT_EQ(console.str(), "Starting address not given. Please Specify (in hex): ");
}

TEST_F(Loader, WithoutFilesTheReportIsEmpty) {
    // The option is hexadecimal, so 10 puts the program at 0010. With no section there is no end
    // record to name a first instruction, and that address is 0000 instead of following the start.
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
    // The first three cases fail while files are read and placed, the last when references are
    // resolved, hence the pass numbers. `-10` is hexadecimal, minus sixteen, and shown as the
    // 32-bit fffffff0, where PROG does not fit in memory.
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

// Every place a diagnostic names comes from the one read of each file: files that would read
// otherwise a second time (a pipe, a FIFO, a file edited meanwhile) are reported as loaded.
TEST_F(Loader, APassTwoFailureQuotesTheFilesAsTheyWereRead) {
    disk.files["unresolved.obj"] =
        "HMAIN  000000000003\r\nR02NOSUCH\r\n\nT00000003000000\r\nM00000006+02\r\nE\r\n";
    disk.changeAfterRead("HOTHER 000000000000\n");
    EXPECT_EQ(run({"prog.obj", "unresolved.obj", "-a", "0"}), 1);
    EXPECT_EQ(disk.reads, (std::vector<std::string>{"prog.obj", "unresolved.obj"}));
    EXPECT_EQ(
        errors.str(),
        "unresolved.obj:5:11: error: Unresolved External Symbol 'NOSUCH': reference 02 names a "
        "symbol that no section name or define record gives\n"
        "    5 | M00000006+02\n"
        "      |           ^\n"
        "unresolved.obj:2:4: note: 'NOSUCH' is named here, as reference 02\n"
        "    2 | R02NOSUCH\n"
        "      |    ^\n"
        "unresolved.obj:1:2: note: in control section 'MAIN  ', which begins here\n"
        "    1 | HMAIN  000000000003\n"
        "      |  ^\n");
}

TEST_F(Loader, AReportThatCannotBeWrittenFailsInPassTwo) {
    // The disk refuses the replacement after linking has succeeded, so the console already says
    // that the output is being written and the failure belongs to pass 2.
    disk.refuseReplacements();
    EXPECT_EQ(run({"prog.obj", "-a", "0"}), 1);
    EXPECT_EQ(console.str(), banner + "Using starting address: 0\n"
                                      "Writing output to \"outfile\"...\n"
                                      "Error: Could not create output file (Pass 2)\n");
}

// The warnings are written before the report is made; a report that then fails does not write
// them again, nor the line that says some were left out.
TEST_F(Loader, WarningsAreWrittenOnceWhenTheReportThenFails) {
    std::string slips;
    // 0 to 100 makes 101 sections, one more than the 100 warnings that are written, so the line
    // about the rest must appear. The blank before the zeros pads S1000 to the six columns of a
    // name, and sections of length zero take no memory.
    for (int s = 0; s <= 100; ++s) {
        slips += "HS" + std::to_string(1000 + s) + " 000000000000\n"; // and no end record
    }
    disk.files["slips.obj"] = slips;
    disk.refuseReplacements();
    EXPECT_EQ(run({"slips.obj", "-a", "0"}), 1);
    const std::string written = errors.str();
    const auto count = [&](const std::string& text) {
        std::size_t found = 0;
        for (std::size_t at = written.find(text); at != std::string::npos;
             at = written.find(text, at + 1)) {
            ++found;
        }
        return found;
    };
    EXPECT_EQ(count(": warning: the section has no end record"), 100U) << written;
    EXPECT_EQ(count("more warnings were found"), 1U) << written;
    EXPECT_EQ(count("error: Could not create output file"), 1U) << written;
}

TEST_F(Loader, AKeyboardThatCannotBeReadFailsInPassOneInsteadOfGivingZero) {
    // runLoader is called directly here, as `run` would supply a keyboard that works.
    BrokenConsole broken;
    std::istream keyboard(&broken);
    EXPECT_EQ(runLoader({"prog.obj"}, keyboard, console, disk, errors).status, 1);
    EXPECT_EQ(console.str(), banner + "Starting address not given. Please Specify (in hex): "
                                      "Error: Could not read starting address from standard "
                                      "input (Pass 1)\n");
    EXPECT_TRUE(disk.reads.empty());
    EXPECT_EQ(disk.files.count("outfile"), 0U);
}

TEST_F(Loader, StandardInputAsAnInputFileNeedsTheAddressOption) {
    DiskWithStandardInput withInput(disk, "prog.obj");
    std::istringstream keyboard("1F00\n");
    // prog.obj is the second input and other.obj is not on the disk: the check covers later
    // arguments too and comes before reading, or the message would be about other.obj.
    EXPECT_EQ(runLoader({"other.obj", "prog.obj"}, keyboard, console, withInput, errors).status, 1);
    EXPECT_EQ(console.str(), banner + "Error: Input file is standard input; give the starting "
                                      "address with -a (Pass 1)\n");
    EXPECT_TRUE(disk.reads.empty());
    EXPECT_EQ(keyboard.tellg(), 0) << "nothing may be read at the prompt";
    EXPECT_EQ(disk.files.count("outfile"), 0U);

    console.str("");
    // With the address given there is nothing to ask, and the same file is read as an ordinary
    // input.
    EXPECT_EQ(runLoader({"prog.obj", "-a", "1F00"}, keyboard, console, withInput, errors).status,
              0);
    EXPECT_EQ(disk.files.at("outfile"), programReport);
}

// The output named as an input (the default outfile too) fails before the prompt and before
// any file is read; the diagnostic names both. A name the disk does not hold is no input.
TEST_F(Loader, AnOutputThatIsAnInputFileFailsBeforeAnythingIsRead) {
    // Puts the default output on the disk, so that naming it as an input is a clash even without
    // -o.
    disk.files["outfile"] = "an earlier report";
    const struct {
        std::vector<std::string> arguments;
        std::string diagnostic;
    } cases[] = {
        {{"prog.obj", "-o", "prog.obj"},
         "prog.obj: error: Output file is one of the input files: the report would replace the "
         "input file prog.obj\n"},
        {{"prog.obj", "outfile"},
         "outfile: error: Output file is one of the input files: the report would replace the "
         "input file outfile\n"},
    };
    for (const auto& c : cases) {
        console.str("");
        errors.str("");
        std::istringstream keyboard("1F00\n");
        EXPECT_EQ(runLoader(c.arguments, keyboard, console, disk, errors).status, 1);
        EXPECT_EQ(console.str(),
                  banner + "Error: Output file is one of the input files (Pass 1)\n");
        EXPECT_EQ(errors.str(), c.diagnostic);
        EXPECT_EQ(keyboard.tellg(), 0) << "nothing may be read at the prompt";
        EXPECT_TRUE(disk.reads.empty());
        EXPECT_TRUE(disk.writes.empty());
    }
    EXPECT_EQ(disk.files.at("outfile"), "an earlier report");
    console.str("");
    // The two names are equal, but the disk holds no such file, so the run goes on to the address
    // line and fails only when it reads the input.
    EXPECT_EQ(run({"missing.obj", "-o", "missing.obj", "-a", "0"}), 1);
    EXPECT_EQ(console.str(), banner + "Using starting address: 0\n"
                                      "Error: Could not read from specified file. (Pass 1)\n");
}

TEST_F(Loader, AConsoleThatCannotBeWrittenFailsTheRunYetTheReportIsWritten) {
    BrokenConsole broken;
    // A failed write to the console does not stop the run: the link and the report are finished,
    // and the status tells of the loss.
    std::ostream brokenConsole(&broken);
    std::istringstream keyboard;
    EXPECT_EQ(runLoader({"prog.obj", "-a", "1F00"}, keyboard, brokenConsole, disk, errors).status,
              1);
    EXPECT_EQ(disk.files.at("outfile"), programReport);
    EXPECT_EQ(runLoader({}, keyboard, brokenConsole, disk, errors).status, 1)
        << "the usage line is lost too";
}

TEST_F(Loader, ReturnsWhatItLinked) {
    // PROG patches itself; GAP is five bytes long with text in two of them, and uses HERE.
    disk.files["gap.obj"] = "HGAP   000000000005\nDEND   000005\nR02HERE  \nT0000020112\n"
                            "T0000040134\nM00000202+02\nE\n";
    std::istringstream keyboard;
    const RunResult result =
        runLoader({"prog.obj", "gap.obj", "-a", "1F00"}, keyboard, console, disk, errors);
    ASSERT_EQ(result.status, 0) << errors.str();
    // Fatal, as the lines below dereference `linked`.
    ASSERT_TRUE(result.linked.has_value());
    const RunState& program = *result.linked->program;
    EXPECT_EQ(program.startAddress, 0x1F00);
    EXPECT_EQ(program.executionAddress, 0x1F01);
    ASSERT_EQ(program.SectionList.size(), 2U);
    EXPECT_EQ(program.SectionList[1]->name.view(), "GAP   ");
    EXPECT_EQ(program.SectionList[1]->loadAddress, 0x1F03);
    EXPECT_EQ(program.files[1].name, "gap.obj");
    // The image as the report shows it: GAP's bytes 2 and 4 loaded, 2 patched.
    const MemoryImage& image = *result.linked->image;
    // PROG takes 1F00 to 1F02, so GAP covers 1F03 to 1F07. Its offset 1 has no text and is only
    // reserved, offset 2 holds 12 plus the low byte of HERE (1F01), which is 13, and 1F08 is the
    // first address past the end.
    EXPECT_EQ(image.stateAt(0x1F04), ByteState::Reserved);
    EXPECT_EQ(image.stateAt(0x1F05), ByteState::Loaded);
    EXPECT_EQ(image.byteAt(0x1F05), 0x13);
    EXPECT_EQ(image.stateAt(0x1F08), ByteState::Outside);
    std::vector<std::string> applied;
    result.linked->applied.forEach(program, [&](const AppliedModification& record) {
        applied.push_back(relocationLine(record, program.files[record.section.file].name));
    });
    EXPECT_EQ(applied,
              (std::vector<std::string>{"PROG   prog.obj:5: 1F01 04 +HERE   1F01: 0000 -> 1F01",
                                        "GAP    gap.obj:6: 1F05 02 +HERE   1F01: 12 -> 13"}));
    EXPECT_EQ(result.reportFile, "outfile");
    EXPECT_TRUE(result.diagnostics.empty());
    EXPECT_EQ(console.str().find("gap.obj:6"), std::string::npos)
        << "the listing stays off the console without --relocations";
}

TEST_F(Loader, ReturnsTheDiagnosticsItWrote) {
    disk.files["bad.obj"] = "HBAD   000000000003\nR02NOWHERE\nM00000106+02\nE\n";
    std::istringstream keyboard;
    const RunResult result = runLoader({"bad.obj", "-a", "0"}, keyboard, console, disk, errors);
    EXPECT_EQ(result.status, 1);
    ASSERT_EQ(result.diagnostics.size(), 1U);
    const Diagnostic& failure = result.diagnostics[0];
    EXPECT_EQ(failure.file, "bad.obj");
    EXPECT_EQ(failure.line, 3U);
    EXPECT_EQ(failure.column, 11U);
    EXPECT_EQ(failure.source, "M00000106+02");
    // The returned diagnostic must be enough to give the whole error text again, with nothing else
    // written.
    EXPECT_EQ(errors.str(), formatDiagnostic(failure));
    EXPECT_FALSE(result.linked.has_value());
    EXPECT_TRUE(result.reportFile.empty());
}

// Random programs, libraries and commands made of a few names, so that they meet: every run ends
// in a report or one failure, and a failure leaves no report.
TEST(LoaderCommands, RandomLibrariesAndCommandsEndInAReportOrOneFailure) {
    std::mt19937 random(20251225);
    const std::vector<std::string> names = {"A     ", "B     ", "C     ", "D",
                                            "E  ",    "F     ", "G     ", "H     "};
    const auto pick = [&](const std::vector<std::string>& from) {
        return from[random() % from.size()];
    };
    const auto objectText = [&](int sections) {
        std::string text;
        for (int s = 0; s < sections; ++s) {
            text += 'H';
            text += pick(names);
            text += "000000000010\n";
            bool referred = false;
            for (int r = static_cast<int>(random() % 5); r > 0; --r) {
                switch (random() % 12) {
                case 0:
                case 1:
                    text += "D";
                    text += pick(names);
                    text += "000003\n";
                    break;
                case 2:
                case 3:
                    text += "R02";
                    text += pick(names);
                    text += "03";
                    text += pick(names);
                    text += "\n";
                    referred = true;
                    break;
                case 4:
                case 5:
                    text += referred ? "M00000106+02\n" : "M00000106+01\n";
                    break;
                case 6:
                case 7:
                    text += "M00000306+";
                    text += pick(names);
                    text += "\n";
                    break;
                case 8:
                case 9:
                case 10:
                    text += "T00000003010203\n";
                    break;
                default:
                    text += pick({"E\n", "X\n", "M0000\n", "H\n", "D\n"});
                }
            }
            text += "E\n";
        }
        return text;
    };
    // Library sections of a name and a definition, each needing one more name a time in three.
    const auto libraryText = [&](int sections) {
        std::string text;
        for (int s = 0; s < sections; ++s) {
            text += 'H';
            text += pick(names);
            text += "000000000010\nD";
            text += pick(names);
            text += "000003\n";
            if (random() % 3 == 0) {
                text += "R02";
                text += pick(names);
                text += "\nM00000106+02\n";
            }
            text += random() % 20 == 0 ? "T0000\n" : "E\n";
        }
        return text;
    };
    const std::vector<std::string> commands = {
        "INCLUDE A(one)", "INCLUDE B(two)", "DELETE A",    "DELETE MAIN",
        "CHANGE A,B",     "CHANGE C,D",     "LIBRARY two", "NOCALL A,B,C",
        "NOCALL E",       "* note",         "BAD",         "INCLUDE X(none)"};
    int linked = 0;
    int loadedFromLibraries = 0;
    for (int run = 0; run < 1500; ++run) {
        testing::VirtualDisk disk;
        disk.files["main.obj"] = objectText(1 + static_cast<int>(random() % 2));
        disk.files["one"] = libraryText(static_cast<int>(random() % 6));
        disk.files["two"] = random() % 4 == 0 ? objectText(2) : libraryText(3);
        std::string script;
        for (int c = static_cast<int>(random() % 4); c > 0; --c) {
            script += pick(commands) + "\n";
        }
        disk.files["cmds"] = script;
        std::istringstream keyboard;
        std::ostringstream console;
        std::ostringstream errors;
        const RunResult result = runLoader({"main.obj", "-l", "one", "-c", "cmds", "-a", "0",
                                            "--relocations", "--why-loaded", "--trace-symbol", "A"},
                                           keyboard, console, disk, errors);
        const std::string shown = console.str();
        if (result.status == 0) {
            ++linked;
            loadedFromLibraries += shown.find("needed by") != std::string::npos ? 1 : 0;
            EXPECT_NE(shown.find("Done."), std::string::npos) << disk.files["main.obj"];
            EXPECT_EQ(disk.files.count("outfile"), 1U);
        } else {
            EXPECT_EQ(result.status, 1);
            EXPECT_NE(shown.find("Error: "), std::string::npos) << shown;
            EXPECT_EQ(disk.files.count("outfile"), 0U) << shown;
        }
    }
    // Both ends are met often enough to matter.
    EXPECT_GT(linked, 150);
    EXPECT_GT(loadedFromLibraries, 15) << linked;
    EXPECT_LT(linked, 1350);
}

} // namespace
} // namespace zendrel
