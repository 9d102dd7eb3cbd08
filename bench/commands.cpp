// The commands-file benchmark: the reader of commands files alone (readLoaderCommands, no disk,
// no library step), on texts of 100,000 and 400,000 of each command and on one commands file of
// the whole input limit, 256 MiB. Each row runs in a child process of its own, so that its peak
// resident memory is its own; the text is made to its exact size first, so that its making adds
// nothing to the peak. Prints a table: the time, the peak over the process's own at the start, and
// that peak against the text (the text itself is kept for the run, so 1 is the least there is).
//
// Usage: zendrel_commands_bench [--smoke]   (--smoke: 1,000 of each, and 4 MiB for the large file)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/limits.hpp"
#include "objfile/link_requests.hpp"
#include "objfile/loader_commands.hpp"
#include "objfile/run_state.hpp"

namespace {

using zendrel::LinkRequests;
using zendrel::RunState;

// A six-character name made of `prefix` and the number `n`.
std::string nameOf(char prefix, std::size_t n) {
    char name[8];
    std::snprintf(name, sizeof name, "%c%05zu", prefix, n % 100000);
    return name;
}

// Line `n` of a file of the command `kind`; MIX cycles through every command.
std::string lineOf(const std::string& kind, std::size_t n) {
    if (kind == "MIX") {
        static const char* const kinds[] = {"INCLUDE", "DELETE", "CHANGE", "NOCALL", "LIBRARY"};
        return lineOf(kinds[n % 5], n);
    }
    if (kind == "INCLUDE") {
        return "INCLUDE " + nameOf('S', n) + "(lib.obj)\n";
    }
    if (kind == "DELETE") {
        return "DELETE " + nameOf('S', n) + "\n";
    }
    if (kind == "CHANGE") {
        return "CHANGE " + nameOf('A', n) + ',' + nameOf('B', n) + '\n';
    }
    if (kind == "NOCALL") {
        return "NOCALL " + nameOf('N', n) + ',' + nameOf('M', n) + '\n';
    }
    return "LIBRARY lib" + std::to_string(n % 16) + ".obj\n";
}

struct Row {
    std::string what;
    std::size_t textBytes = 0;
    double milliseconds = 0;
    long peakKiB = 0; // over the child's own at its start
    std::size_t commands = 0;
};

long peakKiBNow() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs `make` (which gives the text) and the reader in a child; the row comes back through a pipe.
Row measure(const std::string& what, const std::function<std::string()>& make) {
    int channel[2];
    if (::pipe(channel) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        {
            // The reader's first run touches the pages that any run touches (its code, the
            // heap's first arena, the stack): they are the process's own, not the text's.
            RunState warm;
            LinkRequests some;
            zendrel::readLoaderCommands(warm, "DELETE A\nNOCALL B\n", "warm", some);
        }
        const long before = peakKiBNow();
        Row row;
        std::string text = make();
        row.textBytes = text.size();
        RunState state;
        LinkRequests requests;
        const auto start = std::chrono::steady_clock::now();
        zendrel::readLoaderCommands(state, std::move(text), "cmds", requests);
        const auto stop = std::chrono::steady_clock::now();
        row.milliseconds = std::chrono::duration<double, std::milli>(stop - start).count();
        row.peakKiB = peakKiBNow() - before;
        std::size_t nocalls = 0;
        for (const zendrel::CommandPlace line : requests.nocalls) {
            zendrel::forEachNocallName(
                state, line, [&](const zendrel::SymbolName&, zendrel::CommandPlace) { ++nocalls; });
        }
        row.commands = requests.includes.size() + requests.deletes.size() +
                       requests.changes.size() + nocalls + requests.libraries.size();
        const double numbers[] = {static_cast<double>(row.textBytes), row.milliseconds,
                                  static_cast<double>(row.peakKiB),
                                  static_cast<double>(row.commands)};
        const bool written = ::write(channel[1], numbers, sizeof numbers) == sizeof numbers;
        ::_exit(written ? 0 : 1);
    }
    ::close(channel[1]);
    double numbers[4] = {};
    const bool read = ::read(channel[0], numbers, sizeof numbers) == sizeof numbers;
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "zendrel_commands_bench: %s failed\n", what.c_str());
        std::exit(1);
    }
    return {what, static_cast<std::size_t>(numbers[0]), numbers[1], static_cast<long>(numbers[2]),
            static_cast<std::size_t>(numbers[3])};
}

// `lines` lines of `kind`, or lines up to `bytes` bytes when `bytes` is given.
std::string commandsText(const std::string& kind, std::size_t lines, std::size_t bytes = 0) {
    std::string text;
    if (bytes != 0) {
        text.reserve(bytes);
        for (std::size_t n = 0;; ++n) {
            const std::string line = lineOf(kind, n);
            if (text.size() + line.size() > bytes) {
                return text;
            }
            text += line;
        }
    }
    std::size_t size = 0;
    for (std::size_t n = 0; n < lines; ++n) {
        size += lineOf(kind, n).size();
    }
    text.reserve(size);
    for (std::size_t n = 0; n < lines; ++n) {
        text += lineOf(kind, n);
    }
    return text;
}

// One NOCALL line of `names` names.
std::string oneNocallLine(std::size_t names) {
    std::string text = "NOCALL ";
    text.reserve(7 + names * 7); // the names, their commas and the LF: made in place

    for (std::size_t n = 0; n < names; ++n) {
        if (n != 0) {
            text += ',';
        }
        text += nameOf('N', n);
    }
    text += '\n';
    return text;
}

} // namespace

int main(int argc, char** argv) {
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    const std::size_t few = smoke ? 1000 : 100000;
    std::vector<Row> rows;
    for (const char* kind : {"INCLUDE", "DELETE", "CHANGE", "NOCALL", "LIBRARY"}) {
        for (const std::size_t lines : {few, 4 * few}) {
            rows.push_back(measure(std::string(kind) + " x " + std::to_string(lines),
                                   [&] { return commandsText(kind, lines); }));
        }
    }
    for (const std::size_t names : {few, 4 * few}) {
        rows.push_back(measure("NOCALL of " + std::to_string(names) + " names on one line",
                               [&] { return oneNocallLine(names); }));
    }
    const std::size_t large = smoke ? std::size_t{4} << 20U : zendrel::maximumInputText;
    rows.push_back(measure("every command in turn, " + std::to_string(large >> 20U) + " MiB",
                           [&] { return commandsText("MIX", 0, large); }));
    std::printf("| commands file | text bytes | commands | reader ms | peak RSS KiB over the "
                "start | peak / text |\n|---|---|---|---|---|---|\n");
    for (const Row& row : rows) {
        std::printf("| %s | %zu | %zu | %.2f | %ld | %.2f |\n", row.what.c_str(), row.textBytes,
                    row.commands, row.milliseconds, row.peakKiB,
                    static_cast<double>(row.peakKiB) * 1024.0 / static_cast<double>(row.textBytes));
    }
    return 0;
}
