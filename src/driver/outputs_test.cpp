// The programs the loader writes, loaded again: the absolute object program at its own address
// gives the memory the link gave, and the relocatable program at any address the memory a link
// at that address gives, or the run refuses the program and writes nothing. On random programs
// of every field width and sign (tests/support/random_program.hpp) and on small fixtures.
#include "driver/outputs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/memory_disk.hpp"
#include "common/messages.hpp"
#include "driver/loader.hpp"
#include "loader_run.hpp"
#include "random_program.hpp"
#include "virtual_disk.hpp"

namespace zendrel {
namespace {

using testing::Random;
using testing::VirtualDisk;

using Outcome = testing::LoaderRun;

Outcome run(VirtualDisk& disk, const std::vector<std::string>& arguments) {
    return testing::runLoaderOn(disk, arguments);
}

// The dump and closing lines of a report: everything from the dump's heading on.
std::string dumpOf(const std::string& report) {
    const std::size_t at = report.find("\r\n\r\nAddress");
    return at == std::string::npos ? std::string() : report.substr(at);
}

std::vector<std::string> namesOf(const testing::RandomProgram& program, VirtualDisk& disk) {
    std::vector<std::string> names;
    for (std::size_t f = 0; f < program.files.size(); ++f) {
        names.push_back(std::string("p").append(std::to_string(f)).append(".obj"));
        disk.files[names.back()] = program.files[f];
    }
    return names;
}

std::vector<std::string> with(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

TEST(EmittedPrograms, LoadAgainToTheSameMemoryOnRandomPrograms) {
    Random random(20261225);
    int linked = 0;
    int relocated = 0;
    int refused = 0;
    const std::array<const char*, 3> refusals{
        message::relocatedPastLength, message::relocatedOverReserved, message::relocatedOverlap};
    std::array<int, 3> refusedFor{};
    std::array<int, testing::widestRandomField + 1> widths{};
    for (std::uint32_t serial = 0; linked < 2000; ++serial) {
        ASSERT_LT(serial, 6000U) << "too few random programs link";
        const testing::RandomProgram program = testing::randomProgram(random, serial);
        VirtualDisk disk;
        const std::vector<std::string> files = namesOf(program, disk);
        const auto top = static_cast<std::uint32_t>(0x100000 - program.length);
        const std::string address = testing::hex(random.below(top + 1), 5);
        const Outcome first = run(disk, with(files, {"-a", address, "--emit-object", "abs.obj"}));
        if (first.result.status != 0) {
            EXPECT_EQ(disk.files.count("abs.obj"), 0U) << first.console;
            continue;
        }
        ++linked;
        for (const std::string& text : program.files) {
            for (std::size_t at = text.find("\nM"); at != std::string::npos;
                 at = text.find("\nM", at + 1)) {
                ++widths.at(std::stoul(text.substr(at + 8, 2), nullptr, 16));
            }
        }
        const std::string report = disk.files["outfile"];
        ASSERT_EQ(run(disk, {"abs.obj", "-a", address, "-o", "again"}).result.status, 0);
        ASSERT_EQ(dumpOf(disk.files["again"]), dumpOf(report)) << program.files[0];

        const Outcome relocatable =
            run(disk, with(files, {"-a", address, "--emit-relocatable", "rel.obj", "-o", "r"}));
        if (relocatable.result.status != 0) {
            ++refused;
            EXPECT_EQ(disk.files.count("rel.obj"), 0U);
            EXPECT_EQ(disk.files.count("r"), 0U);
            std::size_t kind = 0;
            while (kind < refusals.size() &&
                   relocatable.console.find(refusals[kind]) == std::string::npos) {
                ++kind;
            }
            ASSERT_LT(kind, refusals.size()) << relocatable.console;
            ++refusedFor[kind];
            continue;
        }
        ++relocated;
        for (int k = 0; k < 3; ++k) {
            const std::string at = testing::hex(random.below(top + 1), 5);
            ASSERT_EQ(run(disk, with(files, {"-a", at, "-o", "linked"})).result.status, 0);
            ASSERT_EQ(run(disk, {"rel.obj", "-a", at, "-o", "loaded"}).result.status, 0);
            ASSERT_EQ(dumpOf(disk.files["loaded"]), dumpOf(disk.files["linked"]))
                << "linked at " << address << ", loaded at " << at << "\n"
                << disk.files["rel.obj"] << "\n"
                << program.files[0] << program.files.back();
        }
    }
    EXPECT_GT(relocated, 1000) << refused << " refused";
    for (std::size_t kind = 0; kind < refusals.size(); ++kind) {
        EXPECT_GT(refusedFor.at(kind), 0) << "never refused: " << refusals.at(kind);
    }
    for (std::uint32_t width = 0; width < widths.size(); ++width) {
        EXPECT_GT(widths[width], 0) << "no field of " << width << " half-bytes";
    }
}

const char* const mainObject = "HMAIN  000000000010\n"
                               "DRESULT000007\n"
                               "R03SUMTAB04TABLE 05COUNT\n"
                               "T000000074B1000003F2FFD\n"
                               "T00000A06000000000000\n"
                               "M00000105+03\n"
                               "M00000A06+04\n"
                               "M00000D06+05\n"
                               "M00000D06-04\n"
                               "E000000\n";
const char* const libraryObject = "HSUMTAB00000000001F\n"
                                  "R02TABLE 03COUNT 04RESULT\n"
                                  "T0000001F0100000500006D0003771000001B9000009041A0153B2FF50F1"
                                  "000004F0000\n"
                                  "M00000A05+03\n"
                                  "M00000E05+02\n"
                                  "M00001905+04\n"
                                  "E\n"
                                  "HDATA  000000000015\n"
                                  "DTABLE 000003COUNT 00000FENDPTR000012\n"
                                  "R\n"
                                  "T0000031200000500000A00002A00010000000C00000F\n"
                                  "M00001206+01\n"
                                  "E\n";

void putExamples(MemoryDisk& disk) {
    disk.files["main.obj"] = mainObject;
    disk.files["lib.obj"] = libraryObject;
}

// Checked by hand against the report of the same run: a gap (reserved bytes) or 30 bytes end a
// text record, the sections' bytes run on from one section into the next.
TEST(EmittedPrograms, TheExamplesAsAnAbsoluteProgram) {
    VirtualDisk disk;
    putExamples(disk);
    const Outcome done =
        run(disk, {"main.obj", "lib.obj", "-a", "1000", "--emit-object", "prog.obj"});
    ASSERT_EQ(done.result.status, 0) << done.console << done.errors;
    EXPECT_NE(done.console.find("Writing output to \"outfile\"...\n"
                                "Writing object program to \"prog.obj\"...\nDone.\n"),
              std::string::npos)
        << done.console;
    EXPECT_EQ(disk.files["prog.obj"],
              "HMAIN  001000000044\n"
              "T000000074B1010103F2FFD\n"
              "T00000A1E00103200000C0100000500006D00037710103E1B9010329041A0153B2FF5\n"
              "T000028070F1010074F0000\n"
              "T0000321200000500000A00002A00010000000C00103E\n"
              "E000000\n");

    ASSERT_EQ(run(disk, {"main.obj", "lib.obj", "-a", "1000", "--emit-object", "prog.obj", "--crlf",
                         "--program-name", "PROG"})
                  .result.status,
              0);
    const std::string& crlf = disk.files["prog.obj"];
    EXPECT_EQ(crlf.substr(0, 21), "HPROG  001000000044\r\n");
    EXPECT_EQ(crlf.substr(crlf.size() - 9), "E000000\r\n");
    EXPECT_EQ(std::count(crlf.begin(), crlf.end(), '\n'), 6);
    EXPECT_EQ(std::count(crlf.begin(), crlf.end(), '\r'), 6);
}

// Every field that holds an address gets one record against the section itself; COUNT - TABLE,
// where the load address cancels, gets none; the bytes are those of a link at 0.
TEST(EmittedPrograms, TheExamplesAsARelocatableProgram) {
    VirtualDisk disk;
    putExamples(disk);
    ASSERT_EQ(run(disk, {"main.obj", "lib.obj", "-a", "1000", "--emit-relocatable", "rel.obj"})
                  .result.status,
              0);
    EXPECT_EQ(disk.files["rel.obj"],
              "HMAIN  000000000044\n"
              "DRESULT000007SUMTAB000010DATA  00002FTABLE 000032COUNT 00003EENDPTR000041\n"
              "R\n"
              "T000000074B1000103F2FFD\n"
              "T00000A1E00003200000C0100000500006D00037710003E1B9000329041A0153B2FF5\n"
              "T000028070F1000074F0000\n"
              "T0000321200000500000A00002A00010000000C00003E\n"
              "M00000105+01\n"
              "M00000A06+01\n"
              "M00001A05+01\n"
              "M00001E05+01\n"
              "M00002905+01\n"
              "M00004106+01\n"
              "E000000\n");
}

// A section without an end record leaves the next one at its own load address, while the image
// puts the next one's bytes after it: a field at the very end of that next section ends where
// its bytes end in the image, not at its load address plus its length. Checked by hand: SECOND
// is at 1000 (the address FIRST left), its bytes at 1006, its field at 1009 holding 01000.
TEST(EmittedPrograms, AFieldEndingItsSectionAfterOneWithoutEndRecordIsRelocated) {
    VirtualDisk disk;
    disk.files["p.obj"] = "HFIRST 000000000006\n"
                          "T00000006010203040506\n"
                          "HSECOND000000000006\n"
                          "DSYM   000002\n"
                          "T00000006000000000000\n"
                          "M00000305+SECOND\n"
                          "E000000\n";
    const Outcome done = run(disk, {"p.obj", "-a", "1000", "--emit-relocatable", "rel.obj"});
    ASSERT_EQ(done.result.status, 0) << done.console << done.errors;
    EXPECT_EQ(disk.files["rel.obj"], "HFIRST 00000000000C\n"
                                     "DSECOND000000SYM   000002\n"
                                     "R\n"
                                     "T0000000C010203040506000000000000\n"
                                     "M00000905+01\n"
                                     "E000000\n");
    ASSERT_EQ(run(disk, {"p.obj", "-a", "2000", "-o", "linked"}).result.status, 0);
    ASSERT_EQ(run(disk, {"rel.obj", "-a", "2000", "-o", "loaded"}).result.status, 0);
    EXPECT_EQ(dumpOf(disk.files["loaded"]), dumpOf(disk.files["linked"]));
    EXPECT_NE(dumpOf(disk.files["loaded"]).find("2000         01020304  05060000  00002000"),
              std::string::npos)
        << disk.files["loaded"];
}

// A name left unresolved on purpose (NOCALL) gets the next reference number in the refer
// record, 02 on, in the order first used, and each of its fields a record of that number: by
// name, DECODE would be read as reference DE. The program loads again with the same NOCALL.
TEST(EmittedPrograms, NamesLeftUnresolvedGetReferenceNumbers) {
    VirtualDisk disk;
    disk.files["main.obj"] = "HMAIN  00000000000B\n"
                             "R02DECODE03PRINT \n"
                             "T0000000B4B1000004B100000000000\n"
                             "M00000105+02\n"
                             "M00000505+03\n"
                             "M00000806-02\n"
                             "E000000\n";
    disk.files["cmds.txt"] = "NOCALL DECODE,PRINT\n";
    const Outcome done =
        run(disk, {"main.obj", "-c", "cmds.txt", "-a", "0", "--emit-relocatable", "rel.obj"});
    ASSERT_EQ(done.result.status, 0) << done.console << done.errors;
    EXPECT_EQ(disk.files["rel.obj"], "HMAIN  00000000000B\n"
                                     "R02DECODE03PRINT \n"
                                     "T0000000B4B1000004B100000000000\n"
                                     "M00000105+02\n"
                                     "M00000505+03\n"
                                     "M00000806-02\n"
                                     "E000000\n");
    for (const char* at : {"0", "3000"}) {
        ASSERT_EQ(run(disk, {"main.obj", "-c", "cmds.txt", "-a", at, "-o", "linked"}).result.status,
                  0);
        const Outcome again = run(disk, {"rel.obj", "-c", "cmds.txt", "-a", at, "-o", "loaded"});
        ASSERT_EQ(again.result.status, 0) << again.console << again.errors;
        EXPECT_EQ(dumpOf(disk.files["loaded"]), dumpOf(disk.files["linked"])) << at;
    }
}

// A record whose field begins at or past its section's length changes nothing the link keeps:
// pass 2 patches the section's buffer there, and the image holds only the bytes within the
// length. The program gets no record of it, though the image address it names holds another
// section's bytes (or another section's field, whose record it must not cancel).
TEST(EmittedPrograms, RecordsPastTheirSectionsEndAreLeftOut) {
    const struct {
        const char* program;
        const char* commands; // the NOCALL names, given to the link and to the program again
        const char* expected; // the relocatable program of a link at 1000
    } cases[] = {
        // ZERO's field lies where NEXT's begins: only NEXT's record moves it.
        {"HZERO  000000000000\nM00000006+NEXT\nE\n"
         "HNEXT  000000000003\nR\nT00000003112233\nM00000006-01\nE\n",
         "", "HZERO  000000000003\nDNEXT  000000\nR\nT00000003112233\nM00000006-01\nE\n"},
        // A moving field right at the end: nothing to refuse, as nothing there is kept.
        {"HPROG  000000000003\nT00000003112233\nM00000306+PROG\nM00000006+PROG\nE\n", "",
         "HPROG  000000000003\nR\nT00000003112233\nM00000006+01\nE\n"},
        // After a section without end record: PROG's load address is FIRST's, its bytes past
        // FIRST's in the image; its field at 0 is inside it, the one at 3 past its end.
        {"HFIRST 000000000010\nHPROG  000000000003\nT00000003112233\nM00000306-PROG\n"
         "M00000006+PROG\nE\n",
         "", "HFIRST 000000000013\nDPROG  000000\nR\nT00001003112233\nM00001006+01\nE\n"},
        // A name left unresolved on purpose past the end needs no reference number: a later
        // link that resolved it would patch only bytes it drops.
        {"HZERO  000000000000\nM00000006+GONE\nE\nHNEXT  000000000003\nT00000003112233\nE\n",
         "NOCALL GONE\n", "HZERO  000000000003\nDNEXT  000000\nR\nT00000003112233\nE\n"},
    };
    for (const auto& c : cases) {
        VirtualDisk disk;
        disk.files["p.obj"] = c.program;
        disk.files["cmds.txt"] = c.commands;
        const Outcome done =
            run(disk, {"p.obj", "-c", "cmds.txt", "-a", "1000", "--emit-relocatable", "rel.obj"});
        ASSERT_EQ(done.result.status, 0) << c.program << done.console << done.errors;
        EXPECT_EQ(disk.files["rel.obj"], c.expected) << c.program;
        for (const char* at : {"0", "2000", "FFFEB"}) {
            ASSERT_EQ(
                run(disk, {"p.obj", "-c", "cmds.txt", "-a", at, "-o", "linked"}).result.status, 0);
            const Outcome again =
                run(disk, {"rel.obj", "-c", "cmds.txt", "-a", at, "-o", "loaded"});
            ASSERT_EQ(again.result.status, 0) << again.console << again.errors;
            EXPECT_EQ(dumpOf(disk.files["loaded"]), dumpOf(disk.files["linked"]))
                << c.program << "loaded at " << at;
        }
    }
}

// A refer record numbers 254 names beside the section's own 01 (02 to FF): one more is refused,
// and nothing is written.
TEST(EmittedPrograms, NamesLeftUnresolvedBeyondFFAreRefused) {
    for (const int names : {254, 255}) {
        VirtualDisk disk;
        std::string program = "HMAIN  000000000003\nT00000003000000\n";
        std::string commands;
        for (int n = 1; n <= names; ++n) {
            const std::string name =
                std::string("N").append(testing::hex(static_cast<std::uint32_t>(n), 5));
            program += "M00000005+" + name + "\n";
            commands += "NOCALL " + name + "\n";
        }
        disk.files["main.obj"] = program + "E000000\n";
        disk.files["cmds.txt"] = commands;
        const Outcome done =
            run(disk, {"main.obj", "-c", "cmds.txt", "-a", "0", "--emit-relocatable", "rel.obj"});
        if (names == 255) {
            EXPECT_EQ(done.result.status, 1);
            EXPECT_NE(done.console.find(std::string("Error: ") + message::unresolvedBeyondRefer +
                                        " (Pass 2)"),
                      std::string::npos)
                << done.console;
            EXPECT_NE(done.errors.find("the program needs 255 names left unresolved"),
                      std::string::npos)
                << done.errors;
            EXPECT_EQ(disk.files.count("rel.obj"), 0U);
            EXPECT_EQ(disk.files.count("outfile"), 0U);
            continue;
        }
        ASSERT_EQ(done.result.status, 0) << done.console << done.errors;
        const std::string& written = disk.files["rel.obj"];
        EXPECT_NE(written.find("\nR02N0000103N00002"), std::string::npos);
        EXPECT_NE(written.find("FEN000FDFFN000FE\n"), std::string::npos);
        EXPECT_NE(written.find("\nM00000005+FF\nE000000\n"), std::string::npos);
        const Outcome again = run(disk, {"rel.obj", "-c", "cmds.txt", "-a", "0", "-o", "loaded"});
        EXPECT_EQ(again.result.status, 0) << again.console << again.errors;
    }
}

// A field no modification record can move exactly: the run fails on the field's first record,
// as pass 2, and writes nothing, not even the report.
TEST(EmittedPrograms, FieldsThatCannotBeRelocatedAreRefusedOnTheirRecord) {
    const struct {
        const char* program;
        const char* message;
        const char* place;    // the record's line, and the column of its address
        const char* commands; // the run's NOCALL names
    } cases[] = {
        {"HPROG  000000000002\nT00000002AABB\nM00000006+PROG\nE\n", message::relocatedPastLength,
         "p.obj:3:2: ", ""},
        // The record of a field that holds only reserved bytes changes nothing shown: kept.
        {"HPROG  000000000006\nT00000001AA\nM00000106+PROG\nM00000006+PROG\nE\n",
         message::relocatedOverReserved, "p.obj:4:2: ", ""},
        {"HPROG  000000000008\nT00000008000000000000000000\nM00000004+PROG\nM00000104-PROG\nE\n",
         message::relocatedOverlap, "p.obj:4:2: ", ""},
        // Fields that cancel out overlap all the same: their carries move with the address.
        {"HPROG  000000000008\nT00000008000000000000000000\nM00000004+PROG\nM00000104-PROG\n"
         "M00000004-PROG\nM00000104+PROG\nE\n",
         message::relocatedOverlap, "p.obj:4:2: ", ""},
        // The same after a longer section without an end record: PROG keeps FIRST's load
        // address, its bytes lie past FIRST's in the image, and its fields end inside it there.
        {"HFIRST 000000000010\nHPROG  000000000008\nT00000008000000000000000000\n"
         "M00000004+PROG\nM00000104-PROG\nM00000004-PROG\nM00000104+PROG\nE\n",
         message::relocatedOverlap, "p.obj:5:2: ", ""},
        // Left unresolved on purpose and partly past the end: a later link that resolved it
        // would keep only its carry into the section's byte, while a record of the program
        // would patch the bytes that follow. Refused even when it is the record's only use.
        {"HPROG  000000000002\nT00000002AABB\nM00000106+NOC\nE\n", message::relocatedPastLength,
         "p.obj:3:2: ", "NOCALL NOC\n"},
    };
    for (const auto& c : cases) {
        VirtualDisk disk;
        disk.files["p.obj"] = c.program;
        disk.files["cmds.txt"] = c.commands;
        disk.files["outfile"] = "earlier";
        const Outcome refused =
            run(disk, {"p.obj", "-c", "cmds.txt", "-a", "1000", "--emit-relocatable", "rel.obj"});
        EXPECT_EQ(refused.result.status, 1) << c.program;
        EXPECT_NE(refused.console.find(std::string("Error: ") + c.message + " (Pass 2)"),
                  std::string::npos)
            << refused.console;
        // After any warnings the program's slips give.
        EXPECT_NE(refused.errors.find(std::string(c.place) + "error: " + c.message),
                  std::string::npos)
            << refused.errors;
        EXPECT_EQ(disk.files.count("rel.obj"), 0U);
        EXPECT_EQ(disk.files["outfile"], "earlier");
        // The absolute program needs no record: it is written.
        EXPECT_EQ(run(disk, {"p.obj", "-c", "cmds.txt", "-a", "1000", "--emit-object", "abs.obj"})
                      .result.status,
                  0);
    }
}

// A disk on which one name takes no new file.
class DiskRefusing final : public MemoryDisk {
  public:
    explicit DiskRefusing(std::string refused) : refused_(std::move(refused)) {}
    std::unique_ptr<ReplacementFile> createReplacement(const std::string& path) override {
        return path == refused_ ? nullptr : MemoryDisk::createReplacement(path);
    }

  private:
    std::string refused_;
};

TEST(EmittedPrograms, AnOutputThatCannotBeMadeLeavesEveryFileAsItWas) {
    DiskRefusing disk("rel.obj");
    putExamples(disk);
    disk.files["outfile"] = "earlier";
    disk.files["abs.obj"] = "earlier";
    std::istringstream keyboard;
    std::ostringstream console;
    std::ostringstream errors;
    const RunResult result = runLoader({"main.obj", "lib.obj", "-a", "1000", "--emit-object",
                                        "abs.obj", "--emit-relocatable", "rel.obj"},
                                       keyboard, console, disk, errors);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(console.str().find("Error: Could not create output file (Pass 2)"), std::string::npos)
        << console.str();
    EXPECT_EQ(disk.files["outfile"], "earlier");
    EXPECT_EQ(disk.files["abs.obj"], "earlier");
    EXPECT_EQ(disk.files.count("rel.obj"), 0U);
}

// Refused before anything is read: outputs that are inputs or each other, a name no section
// can have, an option without its value; and an execution address no end record can give.
TEST(EmittedPrograms, OutputsThatCannotBeWrittenAreRefusedFirst) {
    using Arguments = std::vector<std::string>;
    const struct {
        Arguments arguments;
        const char* expected; // on the console, or on standard error for an option
    } cases[] = {
        {{"main.obj", "--emit-object", "main.obj"},
         "Error: Output file is one of the input files (Pass 1)"},
        {{"main.obj", "--json", "outfile"}, "Error: Two outputs are the same file (Pass 1)"},
        {{"main.obj", "-o", "r", "--emit-object", "x", "--emit-relocatable", "x"},
         "Error: Two outputs are the same file (Pass 1)"},
        {{"main.obj", "--program-name", "SEVENCH", "--emit-object", "x"},
         "Error: Program name is not 1 to 6 characters (Pass 1)"},
        {{"main.obj", "--program-name", ""},
         "Error: Program name is not 1 to 6 characters (Pass 1)"},
        {{"main.obj", "--emit-object"},
         "zendrel: error: --emit-object needs a value after it; options are listed by --help"},
        {{"far.obj", "--emit-object", "x"},
         "Error: First executable instruction beyond the object program (Pass 2)"},
    };
    for (const auto& c : cases) {
        VirtualDisk disk;
        putExamples(disk);
        disk.files["far.obj"] = "HA     000000000010\nE\nHB     000000000010\nEFFFFF0\n";
        const Outcome refused = run(disk, with({"-a", "1000"}, c.arguments));
        EXPECT_EQ(refused.result.status, 1) << c.expected;
        EXPECT_NE((refused.console + refused.errors).find(c.expected), std::string::npos)
            << refused.console << refused.errors;
        EXPECT_EQ(disk.files.count("outfile") + disk.files.count("x") + disk.files.count("r"), 0U);
        EXPECT_EQ(disk.files["main.obj"], mainObject);
    }
}

} // namespace
} // namespace zendrel

namespace zendrel {
namespace {

using Arguments = std::vector<std::string>;

// A disk whose commits of one file fail, as a full disk or a rename refused would.
class DiskFailingCommitOf final : public MemoryDisk {
  public:
    explicit DiskFailingCommitOf(std::string failing) : failing_(std::move(failing)) {}

  protected:
    WriteStatus commitFile(const std::string& path, std::string contents) override {
        if (path == failing_) {
            return WriteStatus::CouldNotWrite;
        }
        return MemoryDisk::commitFile(path, std::move(contents));
    }

  private:
    std::string failing_;
};

// The JSON document describes the run as it ended: a run whose report cannot take its place
// leaves a document of status 1 whose console ends with the Error line, not one made before
// the report that says status 0 and "Done.".
TEST(RunDocument, AReportThatFailsLeavesTheDocumentOfTheFailedRun) {
    DiskFailingCommitOf disk("outfile");
    putExamples(disk);
    std::istringstream keyboard;
    std::ostringstream console;
    std::ostringstream errors;
    const RunResult result = runLoader({"main.obj", "lib.obj", "-a", "1000", "--json", "run.json"},
                                       keyboard, console, disk, errors);
    ASSERT_EQ(result.status, 1);
    const std::string& json = disk.files["run.json"];
    EXPECT_EQ(json.rfind(R"({"version":1,"status":1,"console":"SIC/XE)", 0), 0U) << json;
    EXPECT_NE(json.find(R"(Error: Could not create output file (Pass 2)\u000A","errors":)"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find(R"("sections":[],"symbols":[],"relocations":[],)"
                        R"("image":{"address":0,"bytes":"","states":""},)"
                        R"("reportFile":"","report":null}
)"),
              std::string::npos)
        << json;
    EXPECT_EQ(json.find("Done."), std::string::npos) << json;
}

// Which failed runs write their document: every one whose document's file the run may write,
// none whose failure is that file's, or whose file is refused (an input, another output's).
TEST(RunDocument, AFailedRunWritesItsDocumentWhereItMay) {
    const struct {
        Arguments arguments;
        bool written;
    } cases[] = {
        {{"main.obj", "--json", "run.json"}, true}, // pass 2: unresolved
        {{"gone.obj", "--json", "run.json"}, true}, // pass 1: no such file
        {{"main.obj", "lib.obj", "-o", "main.obj", "--json", "run.json"}, true}, // -o refused
        {{"main.obj", "lib.obj", "--json", "main.obj"}, false},      // the document refused
        {{"main.obj", "lib.obj", "--json", "outfile"}, false},       // the report's file
        {{"main.obj", "lib.obj", "--json", "./outfile"}, false},     // the same, spelt otherwise
        {{"main.obj", "-c", "bad.txt", "--json", "run.json"}, true}, // a command not understood
    };
    for (const auto& c : cases) {
        VirtualDisk disk;
        putExamples(disk);
        disk.files["bad.txt"] = "FROB X\n";
        const Outcome outcome = run(disk, with({"-a", "1000"}, c.arguments));
        EXPECT_EQ(outcome.result.status, 1) << c.arguments.back();
        EXPECT_EQ(disk.files["main.obj"], mainObject);
        EXPECT_EQ(disk.files.count("outfile"), 0U);
        const auto json = disk.files.find(c.arguments.back());
        const bool written =
            json != disk.files.end() && json->second.find(R"("status":1,)") != std::string::npos;
        EXPECT_EQ(written, c.written) << outcome.console << outcome.errors;
    }
}

// A run that fails before its commands files are read does not know every file it reads (the
// libraries they name): it writes no document, which could be one of them.
TEST(RunDocument, NoDocumentBeforeTheCommandsFilesAreRead) {
    for (const bool commands : {false, true}) {
        VirtualDisk disk;
        putExamples(disk);
        disk.files["cmds.txt"] = "LIBRARY run.json\n";
        disk.files["run.json"] = mainObject;
        std::istringstream keyboard;
        keyboard.setstate(std::ios::badbit); // the prompt cannot be read
        std::ostringstream console;
        std::ostringstream errors;
        Arguments arguments{"main.obj", "--json", "run.json"};
        if (commands) {
            arguments.insert(arguments.end(), {"-c", "cmds.txt"});
        }
        const RunResult result = runLoader(arguments, keyboard, console, disk, errors);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(console.str().find("Error: Could not read starting address"), std::string::npos)
            << console.str();
        EXPECT_EQ(disk.files["run.json"] == mainObject, commands) << disk.files["run.json"];
    }
}

} // namespace
} // namespace zendrel
