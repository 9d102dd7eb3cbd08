#include "web/machine_session.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "loader_run.hpp"
#include "virtual_disk.hpp"

namespace zendrel {
namespace {

// tests/web/run_view.obj, which the page's test steps too:
//   0000 STL RETADR; RD #4; JSUB TWICE; WD #5; RD #4; WD #5; J @RETADR
//   0015 TWICE ADDR A,A; RSUB
//   001A RETADR RESW 1
constexpr std::string_view program =
    "HRUNME 00000000001D\nDTWICE 000015\n"
    "T0000001A172017D900044B200CDD0005D90004DD00053E200590004F0000\nE000000\n";

// The line `zendrel --run` prints for the program at 1000, input "hi" on device 04: it returns at
// step 9, the J @RETADR at 001012, having written D0 69 to device 05.
constexpr std::string_view endRegisters =
    "A=000069 X=000000 L=001009 B=000000 S=000000 T=000000 F=000000000000 PC=001012 SW=000000";

struct Linked {
    testing::LoaderRun run;
    explicit Linked() {
        testing::VirtualDisk disk;
        disk.files["run.obj"] = std::string(program);
        run = testing::runLoaderOn(disk, {"run.obj", "-a", "1000"});
    }
};

MachineSession sessionOf(const Linked& linked, std::uint64_t maximumSteps) {
    MachineSession session(*linked.run.result.linked, maximumSteps);
    session.devices().giveInput(0x04, "hi");
    session.devices().giveOutput(0x05);
    return session;
}

TEST(MachineSession, StepsFromTheFirstInstructionToTheEndTheCommandReaches) {
    const Linked linked;
    ASSERT_EQ(linked.run.result.status, 0) << linked.run.errors;
    MachineSession session = sessionOf(linked, 10'000'000);
    EXPECT_EQ(session.registers().pc, 0x1000U);
    EXPECT_EQ(session.registers().l(), 0xFFFFFFU);

    EXPECT_EQ(session.step(1, std::nullopt), SessionStop::count);
    ASSERT_TRUE(session.last());
    EXPECT_EQ(session.last()->storeLength, 3); // STL RETADR
    EXPECT_EQ(session.executed(), 1U);
    EXPECT_EQ(session.step(1, std::nullopt), SessionStop::count);
    const std::string atJsub = session.stateJson(SessionStop::count);
    EXPECT_NE(atJsub.find("\"changed\":[\"A\"]"), std::string::npos) << atJsub; // RD #4
    EXPECT_NE(atJsub.find("\"pc\":4102,\"length\":3,\"bytes\":\"4B200C\",\"instruction\":\"JSUB    "
                          "TWICE\""),
              std::string::npos)
        << atJsub;

    // Then six at once, and the last: ended, as the command ends, with its registers line.
    EXPECT_EQ(session.step(6, std::nullopt), SessionStop::count);
    EXPECT_EQ(session.executed(), 8U);
    EXPECT_EQ(session.step(1, std::nullopt), SessionStop::ended);
    ASSERT_TRUE(session.outcome());
    EXPECT_EQ(session.outcome()->end, RunEnd::returned);
    EXPECT_EQ(session.outcome()->step, 9U);
    EXPECT_EQ(session.executed(), 9U);
    EXPECT_EQ(formatRegisters(session.registers()), endRegisters);
    EXPECT_EQ(session.devices().written(0x05), "\xD0\x69");
    const std::string ended = session.stateJson(SessionStop::ended);
    EXPECT_NE(ended.find("\"ended\":true,\"success\":true,\"end\":\"returned to the loader\","
                         "\"endStep\":9,\"registers\":\"" +
                         std::string(endRegisters) + "\""),
              std::string::npos)
        << ended;
    // The step that ended the run has its line of the trace, numbered as the run counts.
    EXPECT_NE(ended.find("\"trace\":\"       9  001012  3E2005    J       @00101A"),
              std::string::npos)
        << ended;
    EXPECT_NE(ended.find("\"outputs\":[{\"device\":5,\"size\":2}]"), std::string::npos) << ended;
    // An ended run executes nothing more.
    EXPECT_EQ(session.step(5, std::nullopt), SessionStop::ended);
    EXPECT_EQ(session.executed(), 9U);

    // Reset: memory, registers and devices as at the start, and the same run again.
    session.reset();
    EXPECT_FALSE(session.ended());
    Registers atStart;
    atStart.pc = 0x1000;
    EXPECT_EQ(session.registers(), atStart);
    EXPECT_EQ(session.memory()[0x101A], 0); // RETADR, stored by the first run
    EXPECT_EQ(session.devices().written(0x05), "");
    EXPECT_EQ(session.step(1000, std::nullopt), SessionStop::ended);
    EXPECT_EQ(formatRegisters(session.registers()), endRegisters);
}

TEST(MachineSession, StopsBeforeABreakpointOrAnAddressButNotAtTheFirstInstruction) {
    const Linked linked;
    MachineSession session = sessionOf(linked, 10'000'000);
    session.setBreakpoint(0x1009, true); // WD #5, after the subroutine
    EXPECT_EQ(session.step(1000, std::nullopt), SessionStop::breakpoint);
    EXPECT_EQ(session.executed(), 5U);
    EXPECT_EQ(session.registers().pc, 0x1009U);
    // Continuing from a breakpoint executes its instruction.
    session.setBreakpoint(0x1000, true);
    EXPECT_EQ(session.step(1000, std::nullopt), SessionStop::ended);
    EXPECT_EQ(session.executed(), 9U);

    // Step over the JSUB: stop at the instruction after it, the subroutine run.
    session.reset();
    session.setBreakpoint(0x1000, false);
    session.setBreakpoint(0x1009, false);
    EXPECT_EQ(session.step(2, std::nullopt), SessionStop::count);
    EXPECT_EQ(session.registers().pc, 0x1006U);
    EXPECT_EQ(session.step(1000, 0x1009), SessionStop::address);
    EXPECT_EQ(session.executed(), 5U);
    EXPECT_EQ(session.registers().a(), 0xD0U);
    EXPECT_EQ(session.step(0, std::nullopt), SessionStop::count); // the state alone
    EXPECT_EQ(session.executed(), 5U);
}

TEST(MachineSession, EndsAtTheStepLimitWithoutExecutingTheNext) {
    const Linked linked;
    MachineSession session = sessionOf(linked, 4);
    EXPECT_EQ(session.step(1000, std::nullopt), SessionStop::ended);
    ASSERT_TRUE(session.outcome());
    EXPECT_EQ(session.outcome()->end, RunEnd::stepLimit);
    EXPECT_EQ(session.outcome()->step, 5U);
    EXPECT_EQ(session.executed(), 4U);
    EXPECT_EQ(session.registers().pc, 0x1017U); // the RSUB, not executed
    EXPECT_EQ(session.registers().a(), 0xD0U);

    // A failure: RD of an input device at its end ends the run there, changing nothing.
    MachineSession failing(*linked.run.result.linked, 100);
    failing.devices().giveInput(0x04, "");
    failing.devices().giveOutput(0x05);
    EXPECT_EQ(failing.step(100, std::nullopt), SessionStop::ended);
    EXPECT_EQ(failing.outcome()->end, RunEnd::inputAtEnd);
    EXPECT_EQ(failing.outcome()->step, 2U);
    EXPECT_EQ(failing.executed(), 1U);
    EXPECT_EQ(failing.registers().a(), 0U);
    EXPECT_FALSE(failing.last());
}

} // namespace
} // namespace zendrel
