// The commands-file benchmark: the reader of commands files alone (readLoaderCommands, no disk,
// no library step), on texts of 100,000 and 400,000 of each command and on one commands file of
// the whole input limit, 256 MiB. Each row runs in a child process of its own, so that its peak
// resident memory is its own; the text is made to its exact size first, so that its making adds
// nothing to the peak. Prints a table: the time, the peak over the process's own at the start, and
// that peak against the text (the text itself is kept for the run, so 1 is the least there is).
//
// With --zendrel and --work it then runs whole runs of the real zendrel (-a 0) on files written in
// the work folder, 100,000 of each command (1,000 with --smoke) against object files where every
// command succeeds: DELETE of every section of a file, INCLUDE of every section of a library,
// CHANGE of every symbol a section defines, NOCALL of names no section uses (two a line, and all
// on one line), LIBRARY naming 16 libraries in turn. Each is run with the commands file and
// without it (the same object files), and the row gives both peaks and what the commands add
// against the commands file's size (the file itself, kept for the run, is part of it). INCLUDE is
// run against its library's sections given as input files instead. Every run must exit 0.
//
// Usage: zendrel_commands_bench [--smoke] [--zendrel PATH --work DIR]
//        (--smoke: 1,000 of each, and 4 MiB for the large file)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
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

// Writes `text` to `path`.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        std::fprintf(stderr, "zendrel_commands_bench: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

long long sizeOf(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : 0;
}

// Runs `zendrel` in `work` with `arguments` and -a 0 -o out.txt, console and diagnostics to
// files; returns its peak resident memory in KiB (wait4), or exits when the run fails.
long peakOfRun(const std::string& zendrel, const std::string& work,
               const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {zendrel};
    all.insert(all.end(), arguments.begin(), arguments.end());
    for (const char* more : {"-a", "0", "-o", "out.txt"}) {
        all.emplace_back(more);
    }
    std::vector<char*> args;
    for (std::string& argument : all) {
        args.push_back(argument.data());
    }
    args.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open("/dev/null", O_WRONLY);
        if (::chdir(work.c_str()) != 0 || out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) {
            ::_exit(126);
        }
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "zendrel_commands_bench: a whole run failed (%s ...)\n",
                     all.size() > 1 ? all[1].c_str() : "");
        std::exit(1);
    }
    return usage.ru_maxrss;
}

// The whole runs' fixtures, `count` of each command, written in `work`.
void writeWholeRunFiles(const std::string& work, std::size_t count) {
    const auto name = [](char prefix, std::size_t n) {
        char text[16];
        std::snprintf(text, sizeof text, "%c%05zu", prefix, n);
        return std::string(text);
    };
    writeFile(work + "/main.obj", "HMAIN  000000000003\nT00000003000000\nE000000\n");
    std::string sections;
    std::string deletes;
    std::string includes;
    std::string changes;
    std::string nocalls;
    std::string nocallLine = "NOCALL ";
    std::string libraries;
    std::string defines = "HDEFS  000000000010\n";
    for (std::size_t n = 0; n < count; ++n) {
        sections.append("H").append(name('S', n)).append("000000000000\nE\n");
        deletes.append("DELETE ").append(name('S', n)).append("\n");
        includes.append("INCLUDE ").append(name('S', n)).append("(secs.obj)\n");
        changes.append("CHANGE ").append(name('A', n)).append(",").append(name('B', n));
        changes.append("\n");
        nocalls.append("NOCALL ").append(name('N', n)).append(",").append(name('M', n));
        nocalls.append("\n");
        nocallLine.append(n == 0 ? "" : ",").append(name('N', n));
        libraries.append("LIBRARY lib").append(std::to_string(n % 16)).append(".obj\n");
        defines.append(n % 6 == 0 ? "D" : "").append(name('A', n)).append("000001");
        defines.append(n % 6 == 5 || n + 1 == count ? "\n" : "");
    }
    writeFile(work + "/secs.obj", sections);
    writeFile(work + "/defs.obj", defines + "E\n");
    writeFile(work + "/delete.cmd", deletes);
    writeFile(work + "/include.cmd", includes);
    writeFile(work + "/change.cmd", changes);
    writeFile(work + "/nocall.cmd", nocalls);
    writeFile(work + "/nocall-line.cmd", nocallLine + "\n");
    writeFile(work + "/library.cmd", libraries);
    for (int k = 0; k < 16; ++k) {
        std::string library = "H";
        library.append(name('L', static_cast<std::size_t>(k))).append("000000000001\n");
        library.append("T00000001FF\nE\n");
        writeFile(work + "/lib" + std::to_string(k) + ".obj", library);
    }
}

void wholeRuns(const std::string& zendrel, const std::string& work, std::size_t count) {
    writeWholeRunFiles(work, count);
    struct Whole {
        std::string what;
        std::string commands;
        std::vector<std::string> files;
        std::vector<std::string> without; // the files of the run to compare with
        std::vector<std::string> named;   // the libraries the commands name
    };
    const std::string n = std::to_string(count);
    const std::vector<std::string> none;
    const std::vector<std::string> main = {"main.obj"};
    const std::vector<std::string> libraries = {"lib0.obj",  "lib1.obj",  "lib2.obj",  "lib3.obj",
                                                "lib4.obj",  "lib5.obj",  "lib6.obj",  "lib7.obj",
                                                "lib8.obj",  "lib9.obj",  "lib10.obj", "lib11.obj",
                                                "lib12.obj", "lib13.obj", "lib14.obj", "lib15.obj"};
    const std::vector<Whole> runs = {
        {"DELETE x " + n + ", every section of a file",
         "delete.cmd",
         {"main.obj", "secs.obj"},
         {"main.obj", "secs.obj"},
         none},
        {"INCLUDE x " + n + ", every section of a library",
         "include.cmd",
         main,
         {"main.obj", "secs.obj"},
         {"secs.obj"}},
        {"CHANGE x " + n + ", every symbol a section defines",
         "change.cmd",
         {"main.obj", "defs.obj"},
         {"main.obj", "defs.obj"},
         none},
        {"NOCALL x " + n + ", two names a line", "nocall.cmd", main, main, none},
        {"NOCALL of " + n + " names on one line", "nocall-line.cmd", main, main, none},
        {"LIBRARY x " + n + ", 16 libraries in turn", "library.cmd", main, main, libraries},
    };
    std::printf("\n| whole run | commands bytes | input bytes | report bytes | peak RSS KiB | "
                "RSS / (in+report+2 MiB) | without the commands | added / commands bytes "
                "|\n|---|---|---|---|---|---|---|---|\n");
    for (const Whole& run : runs) {
        std::vector<std::string> with = run.files;
        with.emplace_back("-c");
        with.push_back(run.commands);
        const long peak = peakOfRun(zendrel, work, with);
        const long long report = sizeOf(work + "/out.txt");
        const long base = peakOfRun(zendrel, work, run.without);
        const long long bytes = sizeOf(work + "/" + run.commands);
        long long input = bytes;
        for (const std::vector<std::string>* files : {&run.files, &run.named}) {
            for (const std::string& file : *files) {
                input += sizeOf(work + "/" + file);
            }
        }
        std::printf("| %s | %lld | %lld | %lld | %ld | %.2f | %ld%s | %.2f |\n", run.what.c_str(),
                    bytes, input, report, peak,
                    static_cast<double>(peak) * 1024.0 /
                        static_cast<double>(input + report + (2LL << 20U)),
                    base, run.without.size() > run.files.size() ? " (its sections as inputs)" : "",
                    static_cast<double>(peak - base) * 1024.0 / static_cast<double>(bytes));
    }
}

} // namespace

int main(int argc, char** argv) {
    bool smoke = false;
    std::string zendrel;
    std::string work;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            smoke = true;
        } else if (std::strcmp(argv[i], "--zendrel") == 0 && i + 1 < argc) {
            zendrel = argv[++i];
        } else if (std::strcmp(argv[i], "--work") == 0 && i + 1 < argc) {
            work = argv[++i];
        }
    }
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
    if (!zendrel.empty() && !work.empty()) {
        wholeRuns(zendrel, work, few);
    }
    return 0;
}
