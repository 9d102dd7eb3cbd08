// Whole runs of random programs with libraries (-l, LIBRARY) and loader commands (INCLUDE, DELETE,
// CHANGE, NOCALL) together with every output and listing, on a disk in memory. What is checked
// is what must hold whatever the rules decide, not a second copy of them: a run ends with status 0
// or with status 1, its Error: line and a diagnostic of the error placed in a file, and every file
// as it was; a run that links links the same with every output asked for, its report unchanged;
// each emitted program loads again to the same memory; the JSON document, the relocation listing
// and the link agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/messages.hpp"
#include "driver/loader.hpp"
#include "driver/result_json.hpp"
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

std::vector<std::string> with(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// The dump and closing lines of a report: everything from the dump's heading on.
std::string dumpOf(const std::string& report) {
    const std::size_t at = report.find("\r\n\r\nAddress");
    return at == std::string::npos ? std::string() : report.substr(at);
}

std::size_t countOf(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos;
         at = text.find(piece, at + 1)) {
        ++count;
    }
    return count;
}

// The files and command line of a case, for a failure's message.
std::string shown(const testing::RandomLinkRun& link, const std::vector<std::string>& arguments) {
    std::string text = "zendrel";
    for (const std::string& argument : arguments) {
        text += " " + argument;
    }
    text += "\n";
    for (const auto& [name, contents] : link.files) {
        text.append("--- ").append(name).append("\n").append(contents);
    }
    return text;
}

// A failed run: status 1, the console's last line its Error: line, the error on standard error
// placed in a file (or said of the command line), and every file as it was before the run but
// the JSON document of the failed run.
void expectFailedCleanly(const Outcome& outcome, const std::map<std::string, std::string>& before,
                         const VirtualDisk& disk, const std::string& context) {
    EXPECT_EQ(outcome.result.status, 1) << context;
    const std::size_t lastLine = outcome.console.rfind('\n', outcome.console.size() - 2);
    EXPECT_EQ(outcome.console.compare(lastLine + 1, 7, "Error: "), 0) << outcome.console << context;
    const auto error =
        std::find_if(outcome.result.diagnostics.begin(), outcome.result.diagnostics.end(),
                     [](const Diagnostic& d) { return d.severity == Severity::Error; });
    ASSERT_NE(error, outcome.result.diagnostics.end()) << outcome.errors << context;
    EXPECT_TRUE(!error->file.empty()) << outcome.errors << context;
    EXPECT_NE(outcome.errors.find(": error: "), std::string::npos) << outcome.errors << context;
    // Every file as it was, but the JSON document, which tells how the run ended.
    std::map<std::string, std::string> after(disk.files.begin(), disk.files.end());
    const auto document = after.find("run.json");
    if (document != after.end() && before.find("run.json") == before.end()) {
        EXPECT_EQ(document->second.rfind(R"({"version":1,"status":1,)", 0), 0U) << context;
        after.erase(document);
    }
    EXPECT_TRUE(after == before) << "a failed run changed the disk\n" << context;
}

// The NOCALL lines of the run's commands file, if any.
std::string nocallLines(const testing::RandomLinkRun& link) {
    const auto commands = std::find_if(link.files.begin(), link.files.end(),
                                       [](const auto& file) { return file.first == "cmds.txt"; });
    if (commands == link.files.end()) {
        return {};
    }
    std::string found;
    std::size_t start = 0;
    while (start < commands->second.size()) {
        std::size_t end = commands->second.find('\n', start);
        end = end == std::string::npos ? commands->second.size() : end;
        std::string line = commands->second.substr(start, end - start);
        std::string word = line.substr(0, 6);
        std::transform(word.begin(), word.end(), word.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (word == "NOCALL") {
            found += line + "\n";
        }
        start = end + 1;
    }
    return found;
}

// The faults known and being mended, each left out of the runs until its fix lands; then it is
// set to false here, and the runs find it if it comes back.
constexpr testing::LeftOut knownFaults{
    // A library section's end record moves the entry point, and --emit-object then fails
    // ("First executable instruction beyond the object program").
    .libraryEndAddresses = false,
    // --cref on a program whose modification record uses a NOCALL name crashes.
    .nocall = false,
    // A field past the end of a section (one of length 0, say) cancelled, in the relocatable
    // program, the move of another section's field at the same address of the image, though
    // pass 2 patched only the section's own bytes: the program loaded again elsewhere to other
    // bytes than a link there.
    .fieldsPastTheEnd = false,
    // DELETE of an input section whose end record gives an address: --emit-object fails ("First
    // executable instruction beyond the object program").
    .deletedEntries = false,
};

TEST(RandomWholeRuns, LibrariesAndCommandsWithEveryOutputAgree) {
    Random random(20270103);
    int linked = 0;
    int failed = 0;
    int withLibrary = 0;
    int relocatedAgain = 0;
    for (std::uint32_t serial = 0; serial < 700; ++serial) {
        const testing::RandomProgram program = testing::randomProgram(random, serial);
        const testing::RandomLinkRun link = testing::randomLinkRun(random, program, knownFaults);
        VirtualDisk disk;
        for (const auto& [name, text] : link.files) {
            disk.files[name] = text;
        }
        const std::map<std::string, std::string> before(disk.files.begin(), disk.files.end());
        const auto top = static_cast<std::uint32_t>(0x100000 - program.length);
        const std::string address = testing::hex(random.below(top + 1), 5);
        const std::vector<std::string> plain = with(link.arguments, {"-a", address});
        const Outcome base = run(disk, plain);
        if (base.result.status != 0) {
            ++failed;
            expectFailedCleanly(base, before, disk, shown(link, plain));
            // Every output asked for changes nothing of how it fails, nor leaves a file.
            const std::vector<std::string> all = with(
                plain, {"--cref", "--relocations", "--why-loaded", "--trace-symbol",
                        program.symbols.empty() ? "NONE" : program.symbols.front(), "--emit-object",
                        "abs.obj", "--emit-relocatable", "rel.obj", "--json", "run.json"});
            const Outcome again = run(disk, all);
            expectFailedCleanly(again, before, disk, shown(link, all));
            EXPECT_EQ(again.errors, base.errors) << shown(link, all);
            continue;
        }
        ++linked;
        withLibrary += std::any_of(link.arguments.begin(), link.arguments.end(),
                                   [](const std::string& a) { return a == "-l" || a == "-c"; });
        const std::string report = disk.files.at("outfile");

        // Every output and listing at once: the same link, the same report.
        const std::string traced =
            program.symbols.empty()
                ? program.sections.front().front()
                : program.symbols[random.below(static_cast<std::uint32_t>(program.symbols.size()))];
        const std::vector<std::string> all =
            with(plain, {"--cref", "--relocations", "--why-loaded", "--trace-symbol", traced,
                         "--emit-object", "abs.obj", "--json", "run.json", "-o", "full"});
        const Outcome full = run(disk, all);
        ASSERT_EQ(full.result.status, 0) << full.console << full.errors << shown(link, all);
        EXPECT_EQ(disk.files.at("full"), report) << shown(link, all);
        ASSERT_TRUE(full.result.linked);
        // The relocation listing, the JSON document and the link name the same records.
        const std::size_t applied = full.result.linked->applied.size();
        const std::string& json = disk.files.at("run.json");
        EXPECT_EQ(countOf(json, R"({"section":)"), applied) << shown(link, all);
        std::string consoleJson;
        appendJsonString(consoleJson, full.console);
        EXPECT_NE(json.find(R"("console":)" + consoleJson + ","), std::string::npos)
            << shown(link, all);
        std::string reportJson;
        appendJsonString(reportJson, report);
        EXPECT_NE(json.find(R"("report":)" + reportJson + "}"), std::string::npos)
            << shown(link, all);
        EXPECT_EQ(countOf(full.console, " -> "), applied) << full.console << shown(link, all);

        // The absolute program at the same address: the same memory.
        const Outcome absolute = run(disk, {"abs.obj", "-a", address, "-o", "abs.out"});
        ASSERT_EQ(absolute.result.status, 0) << absolute.errors << shown(link, all);
        EXPECT_EQ(dumpOf(disk.files.at("abs.out")), dumpOf(report))
            << disk.files.at("abs.obj") << shown(link, all);

        // The program run, on the link of its files, libraries and commands and on its absolute
        // program: the same memory runs the same way (the lines from the end line on), and the
        // report is the link's whether the run succeeds or fails.
        const std::vector<std::string> running =
            with(plain, {"--run", "--max-steps", "200", "--disassemble", "-o", "ran"});
        const Outcome ran = run(disk, running);
        const Outcome ranAbsolute =
            run(disk, {"abs.obj", "-a", address, "--run", "--max-steps", "200", "-o", "abs.ran"});
        EXPECT_EQ(disk.files.at("ran"), report) << shown(link, running);
        EXPECT_EQ(ran.result.status, ranAbsolute.result.status) << shown(link, running);
        const std::size_t endLine = ran.console.find("\nRun ended at step ");
        ASSERT_NE(endLine, std::string::npos) << ran.console << shown(link, running);
        EXPECT_EQ(ran.console.substr(endLine),
                  ranAbsolute.console.substr(ranAbsolute.console.find("\nRun ended at step ")))
            << disk.files.at("abs.obj") << shown(link, running);

        // The relocatable program at another address: the memory a link there gives, or refused
        // with one of its refusals and nothing written.
        const std::string at = testing::hex(random.below(top + 1), 5);
        const std::vector<std::string> relocatable =
            with(plain, {"--emit-relocatable", "rel.obj", "-o", "r"});
        const std::map<std::string, std::string> beforeRelocatable(disk.files.begin(),
                                                                   disk.files.end());
        const Outcome written = run(disk, relocatable);
        if (written.result.status != 0) {
            expectFailedCleanly(written, beforeRelocatable, disk, shown(link, relocatable));
            const bool refusal =
                written.console.find(message::relocatedPastLength) != std::string::npos ||
                written.console.find(message::relocatedOverReserved) != std::string::npos ||
                written.console.find(message::relocatedOverlap) != std::string::npos;
            EXPECT_TRUE(refusal) << written.console << shown(link, relocatable);
            continue;
        }
        ++relocatedAgain;
        ASSERT_EQ(run(disk, with(link.arguments, {"-a", at, "-o", "linked"})).result.status, 0);
        // The names a NOCALL left unresolved stay so in the program: loaded with the same NOCALL.
        std::vector<std::string> reload{"rel.obj", "-a", at, "-o", "loaded"};
        const std::string nocalls = nocallLines(link);
        if (!nocalls.empty()) {
            disk.files["reload.txt"] = nocalls;
            reload.insert(reload.end(), {"-c", "reload.txt"});
        }
        const Outcome loaded = run(disk, reload);
        ASSERT_EQ(loaded.result.status, 0)
            << loaded.errors << disk.files.at("rel.obj") << shown(link, relocatable);
        EXPECT_EQ(dumpOf(disk.files.at("loaded")), dumpOf(disk.files.at("linked")))
            << "loaded at " << at << "\n"
            << disk.files.at("rel.obj") << shown(link, relocatable);
    }
    // Enough of each kind of run that the properties were put to the test.
    EXPECT_GT(linked, 150);
    EXPECT_GT(failed, 50);
    EXPECT_GT(withLibrary, 75);
    EXPECT_GT(relocatedAgain, 75);
}

} // namespace
} // namespace zendrel
