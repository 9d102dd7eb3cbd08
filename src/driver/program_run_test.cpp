#include "driver/program_run.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/memory_disk.hpp"
#include "common/messages.hpp"
#include "driver/loader.hpp"
#include "driver/outputs.hpp"
#include "loader_run.hpp"

namespace zendrel {
namespace {

using testing::runLoaderOn;

// Copies device F1 to device 05 up to a 00 byte, then halts (J to itself at 15).
constexpr const char* copyProgram = "HCOPY  000000000019\n"
                                    "T00000019E32015332FFADB200F290000332006DD00053F2FF13F2FFDF1\n"
                                    "E000000\n";
// LDA #7, then JEQ to itself for ever (no halt: a conditional jump).
constexpr const char* spinProgram = "HSPIN  000000000006\nT00000006010007332FFD\nE000000\n";

TEST(ProgramRun, DevicesReadWholeAndWrittenAfterTheRun) {
    MemoryDisk disk;
    disk.files["copy.obj"] = copyProgram;
    // A Ctrl-Z ends no device's bytes; the 00 ends the copy, and what follows is never read.
    disk.files["in.txt"] = std::string("A\x1A"
                                       "B\0rest",
                                       8);
    disk.files["out.txt"] = "earlier";
    const auto run = runLoaderOn(disk, {"copy.obj", "-a", "100", "--run", "--input-device",
                                        "F1=in.txt", "--output-device", "05=out.txt"});
    EXPECT_EQ(run.result.status, 0) << run.errors;
    EXPECT_EQ(disk.files["out.txt"], "A\x1A"
                                     "B");
    ASSERT_TRUE(run.result.run);
    EXPECT_EQ(run.result.run->outcome.end, RunEnd::halted);
    ASSERT_EQ(run.result.run->outputs.size(), 1U);
    EXPECT_EQ(run.result.run->outputs[0].bytes, 3U);
    EXPECT_NE(run.console.find("Writing output to \"outfile\"...\n"
                               "Run ended at step 21, address 000115 (3F2FFD): halted (a J to "
                               "itself)\n"
                               "A=000000 X=000000 L=FFFFFF B=000000 S=000000 T=000000 "
                               "F=000000000000 PC=000115 SW=000000\n"
                               "Done.\n"),
              std::string::npos)
        << run.console;
}

TEST(ProgramRun, OutputDeviceOnTheConsoleEndsItsLineBeforeTheEndLine) {
    MemoryDisk disk;
    disk.files["copy.obj"] = copyProgram;
    disk.files["in.txt"] = std::string("ab\nc\0", 5);
    const auto run = runLoaderOn(disk, {"copy.obj", "-a", "0", "--run", "--input-device",
                                        "F1=in.txt", "--output-device", "05=-"});
    EXPECT_NE(run.console.find("\"...\nab\nc\nRun ended at step "), std::string::npos)
        << run.console;
    disk.files["in.txt"] = std::string("ab\n\0", 4);
    const auto ended = runLoaderOn(disk, {"copy.obj", "-a", "0", "--run", "--input-device",
                                          "F1=in.txt", "--output-device", "05=-"});
    EXPECT_NE(ended.console.find("\"...\nab\nRun ended at step "), std::string::npos)
        << ended.console;
}

TEST(ProgramRun, AFailingRunKeepsTheReportAndWritesItsDevicesAndDocument) {
    MemoryDisk disk;
    disk.files["copy.obj"] = copyProgram;
    disk.files["in.txt"] = "xyz"; // no 00: the fourth RD reads past the end
    disk.files["out.txt"] = "earlier";
    disk.files["never.txt"] = "earlier";
    const auto run = runLoaderOn(disk, {"copy.obj", "-a", "0", "--run", "--input-device",
                                        "F1=in.txt", "--output-device", "05=out.txt",
                                        "--output-device", "06=never.txt", "--json", "run.json"});
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(disk.files["out.txt"], "xyz");
    EXPECT_EQ(disk.files["never.txt"], ""); // a device never written is made empty
    EXPECT_TRUE(disk.files.contains("outfile"));
    EXPECT_NE(run.console.find(": read past the end of input device F1\n"), std::string::npos);
    EXPECT_TRUE(run.console.ends_with("\nError: Read Past The End Of Input Device F1 (Run)\n"))
        << run.console;
    EXPECT_EQ(run.errors, "zendrel: error: Read Past The End Of Input Device F1: at 000006, in "
                          "section COPY, 6 bytes after its start\n");
    const std::string& json = disk.files["run.json"];
    EXPECT_NE(json.find(R"("status":1,)"), std::string::npos);
    EXPECT_NE(json.find(R"("run":{"end":"inputAtEnd","success":false,"step":18,"executed":17,)"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find(R"("outputDevices":[{"device":5,"file":"out.txt","bytes":3},)"
                        R"({"device":6,"file":"never.txt","bytes":0}]})"),
              std::string::npos)
        << json;
    // The document's console is the console as shown, its Error line last.
    EXPECT_NE(json.find(R"(Error: Read Past The End Of Input Device F1 (Run)\u000A")"),
              std::string::npos);
}

TEST(ProgramRun, NothingRunsWhenTheLinkFailsAndNothingIsReadWithoutRun) {
    MemoryDisk disk;
    disk.files["bad.obj"] = "HBAD   000000000003\nT000000\n";
    disk.files["in.txt"] = "x";
    const auto plain = runLoaderOn(disk, {"bad.obj", "-a", "0"});
    const auto run = runLoaderOn(disk, {"bad.obj", "-a", "0", "--run", "--input-device",
                                        "F1=in.txt", "--output-device", "05=out.txt"});
    EXPECT_EQ(run.console, plain.console);
    EXPECT_EQ(run.result.status, 1);
    EXPECT_FALSE(run.result.run);
    EXPECT_FALSE(disk.files.contains("out.txt"));

    disk.files["spin.obj"] = spinProgram;
    const auto unrun = runLoaderOn(disk, {"spin.obj", "-a", "0", "--input-device", "F1=missing",
                                          "--output-device", "05=out.txt"});
    EXPECT_EQ(unrun.result.status, 0);
    EXPECT_FALSE(unrun.result.run);
    EXPECT_FALSE(disk.files.contains("out.txt"));
    EXPECT_TRUE(unrun.console.ends_with("\"...\nDone.\n")) << unrun.console;
    EXPECT_EQ(unrun.result.warningCount, 2U);
}

TEST(ProgramRun, AnUnreadableInputDeviceFailsBeforeTheLink) {
    MemoryDisk disk;
    disk.files["spin.obj"] = spinProgram;
    const auto run =
        runLoaderOn(disk, {"spin.obj", "-a", "0", "--run", "--input-device", "F1=missing"});
    EXPECT_EQ(run.result.status, 1);
    EXPECT_FALSE(run.result.linked);
    EXPECT_FALSE(disk.files.contains("outfile"));
    EXPECT_TRUE(run.console.ends_with("Error: Could not read from specified file. (Pass 1)\n"));
    EXPECT_EQ(run.errors,
              "missing: error: Could not read from specified file: No such file or directory\n");
}

TEST(ProgramRun, AnInputDeviceOnStandardInputReadsWhatIsTyped) {
    MemoryDisk disk;
    disk.files["copy.obj"] = copyProgram;
    std::istringstream keyboard(std::string("hi\0", 3));
    std::ostringstream console;
    std::ostringstream errors;
    const RunResult result = runLoader(
        {"copy.obj", "-a", "0", "--run", "--input-device", "F1=-", "--output-device", "05=out.txt"},
        keyboard, console, disk, errors);
    EXPECT_EQ(result.status, 0) << errors.str();
    EXPECT_EQ(disk.files["out.txt"], "hi");
    // Without -a the prompt would read it: refused before anything is read.
    std::istringstream typed("0\n");
    const RunResult refused =
        runLoader({"copy.obj", "--run", "--input-device", "F1=-"}, typed, console, disk, errors);
    EXPECT_EQ(refused.status, 1);
    EXPECT_FALSE(refused.linked);
}

TEST(ProgramRun, TheStepLimitEndsTheRunBeforeTheNextInstruction) {
    MemoryDisk disk;
    disk.files["spin.obj"] = spinProgram;
    const auto run = runLoaderOn(disk, {"spin.obj", "-a", "0", "--run", "--max-steps", "1"});
    EXPECT_EQ(run.result.status, 1);
    ASSERT_TRUE(run.result.run);
    EXPECT_EQ(run.result.run->outcome.step, 2U);
    EXPECT_NE(run.console.find("Run ended at step 2, address 000003 (332FFD): the step limit of 1 "
                               "instructions, this one not executed\nA=000007 "),
              std::string::npos)
        << run.console;
}

TEST(ProgramRun, TheFailureIsLocatedAtItsSectionAndSymbol) {
    MemoryDisk disk;
    // Two sections; the second defines LOOP at 3, NEXT at 6 and START at its start (entered after
    // the others), and fails at 5 (DIVR S,A).
    disk.files["two.obj"] = "HFIRST 000000000003\nT00000003010001\nE000000\n"
                            "HDIVS  000000000009\nDLOOP  000003NEXT  000006START 000000\n"
                            "T0000000701000AB4409C40\nE\n";
    const auto run = runLoaderOn(disk, {"two.obj", "-a", "200", "--run"});
    EXPECT_EQ(run.errors,
              "zendrel: error: Division By Zero: at 000208, in section DIVS, 2 bytes after LOOP\n");
    ASSERT_TRUE(run.result.linked);
    const RunState& state = *run.result.linked->program;
    const MemoryImage& image = *run.result.linked->image;
    EXPECT_EQ(runLocation(0x200, state, *run.result.linked->image),
              "at 000200, in section FIRST, at its start");
    EXPECT_EQ(runLocation(0x202, state, image),
              "at 000202, in section FIRST, 2 bytes after its start");
    // A symbol at the section's own address is named over the section.
    EXPECT_EQ(runLocation(0x203, state, image), "at 000203, in section DIVS, at START");
    EXPECT_EQ(runLocation(0x204, state, image), "at 000204, in section DIVS, 1 byte after START");
    EXPECT_EQ(runLocation(0x206, state, image), "at 000206, in section DIVS, at LOOP");
    EXPECT_EQ(runLocation(0x209, state, image), "at 000209, in section DIVS, at NEXT");
    EXPECT_EQ(runLocation(0x20B, state, image), "at 00020B, in section DIVS, 2 bytes after NEXT");
    EXPECT_EQ(runLocation(0x20C, state, image), "at 00020C, in no section");
    EXPECT_EQ(runLocation(0x1FF, state, image), "at 0001FF, in no section");
}

TEST(ProgramRun, EndLinesAndMessages) {
    RunOutcome outcome;
    outcome.step = 9;
    outcome.address = 0x1234;
    outcome.bytes = {0xDB, 0x20, 0x0F, 0};
    outcome.length = 3;
    outcome.device = 0xF1;
    outcome.faultAddress = 0x100002;
    const struct {
        RunEnd end;
        std::string line;
        std::string message;
    } cases[] = {
        {RunEnd::returned, "returned to the loader", ""},
        {RunEnd::halted, "halted (a J to itself)", ""},
        {RunEnd::stepLimit, "the step limit of 8 instructions, this one not executed",
         "Step Limit Reached"},
        {RunEnd::invalidInstruction, "invalid instruction", "Invalid Instruction"},
        {RunEnd::outsideMemory, "access outside memory at 100002", "Access Outside Memory"},
        {RunEnd::privilegedInstruction, "privileged instruction", "Privileged Instruction"},
        {RunEnd::divisionByZero, "division by zero", "Division By Zero"},
        {RunEnd::floatOverflow, "floating-point overflow", "Floating-Point Overflow"},
        {RunEnd::fixOutOfRange, "FIX of a value outside 24 bits", "FIX Result Outside 24 Bits"},
        {RunEnd::inputAtEnd, "read past the end of input device F1",
         "Read Past The End Of Input Device F1"},
        {RunEnd::deviceNotGiven, "device F1 was not given", "Device Not Given F1"},
        {RunEnd::deviceMisused, "read of output device F1", "Device Used The Wrong Way F1"},
    };
    for (const auto& row : cases) {
        outcome.end = row.end;
        EXPECT_EQ(runEndLine(outcome, 8),
                  "Run ended at step 9, address 001234 (DB200F): " + row.line);
        EXPECT_EQ(runFailureMessage(outcome), row.message);
    }
    outcome.end = RunEnd::deviceMisused;
    outcome.bytes = {0xDF, 0x20, 0x0F, 0}; // WD
    EXPECT_EQ(runEndLine(outcome, 8),
              "Run ended at step 9, address 001234 (DF200F): write to input device F1");
    outcome.length = 0; // a fetch outside memory reads no byte
    outcome.end = RunEnd::outsideMemory;
    EXPECT_EQ(runEndLine(outcome, 8),
              "Run ended at step 9, address 001234: access outside memory at 100002");
}

} // namespace
} // namespace zendrel

namespace zendrel {
namespace {

TEST(ProgramRun, TheRunsFilesAreOutputsOnlyWithRun) {
    MemoryDisk disk;
    const std::vector<std::string> arguments = {
        "a.obj", "--output-device", "05=dev.out", "--output-device",
        "06=-",  "--trace",         "trace.txt"};
    std::vector<std::string> withRun = arguments;
    withRun.emplace_back("--run");
    std::vector<std::string> files;
    for (const OutputEntry& output : outputList(parseOptions(withRun), disk)) {
        files.push_back(output.file);
    }
    EXPECT_EQ(files, (std::vector<std::string>{"outfile", "trace.txt", "dev.out"}));
    EXPECT_EQ(outputList(parseOptions(arguments), disk).size(), 1U);
}

} // namespace
} // namespace zendrel
