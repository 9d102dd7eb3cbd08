// The whole-process benchmark. Generates object programs at several sizes, runs the real zendrel
// process on them several times, and beside each run the floor program on the same files; then
// prints medians, peak memory and the three targets. Also compares zendrel on the bundled examples
// with an empty C++ program. Every zendrel run must end with "Done." and exit status 0.
//
// The targets:
//  - growth: the largest size takes at most 20 times as long as 1x when it is 16x (in proportion
//    for other sizes);
//  - floor: at 16x at most 4 times the floor (the ratio of every size is in the table, but only
//    16x is judged);
//  - memory: at every size a peak resident memory of at most 2 x (input + report + 2 MiB);
//  - many sections: on a million sections that each store a text byte past their length and on
//    two million empty ones, a peak resident memory of at most 4 x (input + report) + 2 MiB;
//  - flood: 120,000 names chosen to collide under the symbol table's old fixed hash key take at
//    most 3 times as long as 120,000 ordinary names;
//  - library: a program needing 100 sections of a 10,000-section library, given with -l, takes at
//    most half as long as the same files all given as inputs, run side by side;
//  - chain: a library of 4,000 sections each needing the next takes at most 4 times as long as
//    one of 1,000.
//
//   zendrel_bench --zendrel BIN --floor BIN --empty BIN --examples DIR --work DIR
//                 [--sizes 1,4,16] [--runs N] [--smoke]
//
// --smoke runs the smallest size once, and each hostile input at a thousand or two sections, and
// checks only that the runs succeed, never their timing or memory.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "generator.hpp"

namespace {

using zendrel::bench::GeneratedSet;

struct Options {
    std::string zendrel, floor, empty, examples, work;
    std::vector<int> sizes{1, 4, 16};
    int runs = 11;
    int exampleRuns = 41;
    bool smoke = false;
};

struct Sample {
    double seconds = 0;
    long peakKiB = 0;
    int status = -1;
};

// Runs `argv` in `directory` with standard input from /dev/null and standard output to
// `stdoutPath`, standard error to `stdoutPath` + ".stderr"; measures its wall time and its peak
// resident memory.
Sample runProcess(const std::vector<std::string>& argv, const std::string& directory,
                  const std::string& stdoutPath) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        if (::chdir(directory.c_str()) != 0) {
            ::_exit(126);
        }
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const std::string errorsPath = stdoutPath + ".stderr";
        const int errors = ::open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (in < 0 || out < 0 || errors < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(errors, 2) < 0) {
            ::_exit(126);
        }
        ::close(in);
        ::close(out);
        ::close(errors);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid) {
        throw std::runtime_error("wait4 failed");
    }
    const auto end = std::chrono::steady_clock::now();
    Sample sample;
    sample.seconds = std::chrono::duration<double>(end - start).count();
    sample.peakKiB = usage.ru_maxrss;
    sample.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return sample;
}

long long fileSize(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the runner keeps of a report: its size, a hash of its bytes, and the number of symbol
// lines in its load map. Read in small pieces, so that the runner itself stays small: a child's
// peak resident memory as wait4 reports it is at least what the runner held when it forked.
struct ReportSummary {
    long long bytes = 0;
    std::uint64_t hash = 0xCBF29CE484222325ULL; // FNV-1a
    long long symbolLines = 0;
    bool mapEnded = false;
    bool operator==(const ReportSummary&) const = default;
};

ReportSummary summarizeReport(const std::string& path) {
    ReportSummary summary;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        throw std::runtime_error("no report at " + path);
    }
    // A symbol line of the map begins with 13 blanks; the map ends at the dump's title line.
    const std::string dumpTitle = "Address      Contents";
    bool countingBlanks = true; // the current line has had only blanks so far
    bool matchingTitle = true;  // the current line has matched the dump's title so far
    std::size_t blanks = 0;
    std::size_t matched = 0;
    char previous = 0;
    std::vector<char> chunk(1 << 16);
    for (;;) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
        for (std::size_t i = 0; i < got; ++i) {
            const char c = chunk[i];
            summary.hash = (summary.hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
            if (summary.mapEnded) {
                continue;
            }
            if (c == '\n' && previous == '\r') {
                countingBlanks = matchingTitle = true;
                blanks = matched = 0;
            } else {
                if (countingBlanks) {
                    countingBlanks = c == ' ' && ++blanks < 13;
                    summary.symbolLines += c == ' ' && blanks == 13 ? 1 : 0;
                }
                if (matchingTitle) {
                    matchingTitle = c == dumpTitle[matched] && ++matched < dumpTitle.size();
                    summary.mapEnded = matched == dumpTitle.size();
                }
            }
            previous = c;
        }
        summary.bytes += static_cast<long long>(got);
        if (got < chunk.size()) {
            break;
        }
    }
    std::fclose(file);
    return summary;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void makeDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
        throw std::runtime_error("cannot create " + path);
    }
}

// Checks one zendrel run: exit status 0 and a console output that ends with "Done.".
void checkRun(const Sample& sample, const std::string& consolePath, const std::string& what) {
    const std::string console = readFile(consolePath);
    const std::string done = "Done.\n";
    const bool ended = console.size() >= done.size() &&
                       console.compare(console.size() - done.size(), done.size(), done) == 0;
    if (sample.status != 0 || !ended) {
        throw std::runtime_error(what + ": zendrel failed (exit status " +
                                 std::to_string(sample.status) + "), console:\n" + console);
    }
}

// Generates the programs in a child process, which hands back what it wrote through a pipe: the
// runner never holds the programs' texts, so it stays small for the children it forks.
GeneratedSet generateInChild(const std::function<GeneratedSet()>& generate) {
    int ends[2];
    if (::pipe(ends) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        ::close(ends[0]);
        int status = 0;
        try {
            const GeneratedSet set = generate();
            std::string text =
                std::to_string(set.inputBytes) + " " + std::to_string(set.loadedBytes) + " " +
                std::to_string(set.listedSymbols) + " " + std::to_string(set.sections) + " " +
                std::to_string(set.symbols) + " " + std::to_string(set.modifications) + " " +
                std::to_string(set.externalReferences);
            for (const std::string& name : set.fileNames) {
                text += " " + name;
            }
            status = ::write(ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size())
                         ? 0
                         : 1;
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "zendrel_bench: %s\n", failure.what());
            status = 1;
        }
        ::close(ends[1]);
        ::_exit(status);
    }
    ::close(ends[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(ends[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("generating the programs failed");
    }
    GeneratedSet set;
    std::istringstream fields(text);
    fields >> set.inputBytes >> set.loadedBytes >> set.listedSymbols >> set.sections >>
        set.symbols >> set.modifications >> set.externalReferences;
    for (std::string name; fields >> name;) {
        set.fileNames.push_back(name);
    }
    if (!fields.eof() || set.fileNames.empty()) {
        throw std::runtime_error("the generator's summary could not be read");
    }
    return set;
}

struct SizeResult {
    int scale = 0;
    GeneratedSet set;
    long long reportBytes = 0;
    double zendrelSeconds = 0;
    double floorSeconds = 0;
    long peakKiB = 0;
    long floorPeakKiB = 0;
    [[nodiscard]] double budgetBytes() const {
        return static_cast<double>(set.inputBytes + reportBytes + 2LL * 0x100000);
    }
};

SizeResult benchmarkSize(const Options& options, int scale) {
    SizeResult result;
    result.scale = scale;
    const std::string directory = options.work + "/x" + std::to_string(scale);
    makeDirectory(directory);
    const auto shape = zendrel::bench::shapeForScale(scale);
    result.set =
        generateInChild([&] { return zendrel::bench::generatePrograms(shape, directory); });

    char start[16];
    std::snprintf(start, sizeof start, "%X", static_cast<unsigned>(shape.startAddress));
    std::vector<std::string> loader{options.zendrel};
    loader.insert(loader.end(), result.set.fileNames.begin(), result.set.fileNames.end());
    loader.insert(loader.end(), {"-a", start});

    const std::string console = directory + "/console.txt";
    const std::string report = directory + "/outfile";
    std::vector<double> zendrelTimes;
    std::vector<double> floorTimes;
    ReportSummary first;
    const int runs = options.smoke ? 1 : options.runs;
    for (int run = 0; run < runs; ++run) {
        const Sample sample = runProcess(loader, directory, console);
        checkRun(sample, console, "size " + std::to_string(scale) + "x");
        zendrelTimes.push_back(sample.seconds);
        result.peakKiB = std::max(result.peakKiB, sample.peakKiB);
        const ReportSummary summary = summarizeReport(report);
        if (run == 0) {
            first = summary;
            result.reportBytes = summary.bytes;
            // The report must list every symbol that lies strictly inside its section.
            if (!summary.mapEnded || summary.symbolLines != result.set.listedSymbols) {
                throw std::runtime_error(
                    "size " + std::to_string(scale) + "x: the load map lists " +
                    std::to_string(summary.symbolLines) + " symbols, expected " +
                    std::to_string(result.set.listedSymbols));
            }
        } else if (!(summary == first)) {
            throw std::runtime_error("size " + std::to_string(scale) +
                                     "x: the report differs between runs");
        }

        std::vector<std::string> floor{options.floor, std::to_string(result.reportBytes),
                                       "floor.out"};
        floor.insert(floor.end(), result.set.fileNames.begin(), result.set.fileNames.end());
        const Sample floorSample = runProcess(floor, directory, directory + "/floor.txt");
        if (floorSample.status != 0) {
            throw std::runtime_error("the floor program failed");
        }
        floorTimes.push_back(floorSample.seconds);
        result.floorPeakKiB = std::max(result.floorPeakKiB, floorSample.peakKiB);
    }
    result.zendrelSeconds = median(zendrelTimes);
    result.floorSeconds = median(floorTimes);
    return result;
}

struct ExampleResult {
    double zendrelSeconds = 0;
    double emptySeconds = 0;
};

ExampleResult benchmarkExamples(const Options& options) {
    const std::string directory = options.work + "/examples";
    makeDirectory(directory);
    const std::vector<std::string> loader{options.zendrel, options.examples + "/main.obj",
                                          options.examples + "/lib.obj", "-a", "1000"};
    const std::vector<std::string> empty{options.empty};
    std::vector<double> zendrelTimes;
    std::vector<double> emptyTimes;
    const int runs = options.smoke ? 1 : options.exampleRuns;
    for (int run = 0; run < runs; ++run) {
        const Sample sample = runProcess(loader, directory, directory + "/console.txt");
        checkRun(sample, directory + "/console.txt", "examples");
        zendrelTimes.push_back(sample.seconds);
        const Sample emptySample = runProcess(empty, directory, directory + "/empty.txt");
        if (emptySample.status != 0) {
            throw std::runtime_error("the empty program failed");
        }
        emptyTimes.push_back(emptySample.seconds);
    }
    return ExampleResult{median(zendrelTimes), median(emptyTimes)};
}

// One hostile input: many sections of nothing (their memory against 4 x (input + report) +
// 2 MiB), a flood of names chosen to collide under a fixed hash key (its time against the same
// number of ordinary names), or one of the inputs that once grew memory or standard error far past
// the input (their memory against the sizes' target, 2 x (input + report + 2 MiB), and standard
// error against the input).
struct HostileResult {
    std::string what;
    GeneratedSet set;
    long long reportBytes = 0;
    long long errorBytes = 0; // standard error of the first run
    double zendrelSeconds = 0;
    long peakKiB = 0;
    bool sizesTarget = false; // judged as the sizes are, not as the many sections
    [[nodiscard]] double memoryRatio() const {
        const double in = static_cast<double>(set.inputBytes + reportBytes);
        return static_cast<double>(peakKiB) * 1024.0 /
               (sizesTarget ? 2.0 * (in + 2.0 * 0x100000) : 4.0 * in + 2.0 * 0x100000);
    }
};

// How a hostile input is run and checked: the arguments after the files, and whether its load
// map lists symbols (the many sections' lists none).
struct HostileRun {
    std::vector<std::string> arguments{"-a", "0"};
    bool symbolsListed = false;
    bool sizesTarget = false;
};

HostileResult benchmarkHostile(const Options& options, const std::string& what,
                               const std::string& folder,
                               const std::function<GeneratedSet(const std::string&)>& generate,
                               const HostileRun& how = {}) {
    HostileResult result;
    result.what = what;
    result.sizesTarget = how.sizesTarget;
    const std::string directory = options.work + "/" + folder;
    makeDirectory(directory);
    result.set = generateInChild([&] { return generate(directory); });
    std::vector<std::string> loader{options.zendrel};
    loader.insert(loader.end(), result.set.fileNames.begin(), result.set.fileNames.end());
    loader.insert(loader.end(), how.arguments.begin(), how.arguments.end());
    const std::string console = directory + "/console.txt";
    std::vector<double> times;
    ReportSummary first;
    const int runs = options.smoke ? 1 : options.runs;
    for (int run = 0; run < runs; ++run) {
        const Sample sample = runProcess(loader, directory, console);
        checkRun(sample, console, what);
        times.push_back(sample.seconds);
        result.peakKiB = std::max(result.peakKiB, sample.peakKiB);
        const ReportSummary summary = summarizeReport(directory + "/outfile");
        if (run == 0) {
            first = summary;
            result.reportBytes = summary.bytes;
            if (!summary.mapEnded || (summary.symbolLines != 0) != how.symbolsListed) {
                throw std::runtime_error(what + ": the load map is not what the input gives");
            }
            result.errorBytes = fileSize(console + ".stderr");
        } else if (!(summary == first)) {
            throw std::runtime_error(what + ": the report differs between runs");
        }
    }
    // The files are large; the next input needs the room.
    for (const std::string& name : result.set.fileNames) {
        std::remove(name.c_str());
    }
    std::remove((directory + "/outfile").c_str());
    result.zendrelSeconds = median(times);
    return result;
}

// The hostile inputs' sizes: seconds of work each in a full run, a moment in a smoke run.
struct HostileSizes {
    int textSections = 1000000;
    int emptySections = 2000000;
    int floodNames = 120000;
    std::size_t longLine = std::size_t{8} << 20U;
    int namedModifications = 1000000;
    int referRecords = 200000;
};

std::vector<HostileResult> benchmarkHostileInputs(const Options& options) {
    const HostileSizes sizes =
        options.smoke ? HostileSizes{1000, 2000, 1000, 4096, 1000, 200} : HostileSizes{};
    using zendrel::bench::generateSections;
    std::vector<HostileResult> results;
    results.push_back(benchmarkHostile(
        options, std::to_string(sizes.textSections) + " sections, a text byte past the length",
        "text-sections", [&](const std::string& directory) {
            return generateSections(zendrel::bench::ordinaryNames(sizes.textSections), true,
                                    directory, "sections.obj");
        }));
    results.push_back(benchmarkHostile(
        options, std::to_string(sizes.emptySections) + " empty sections", "empty-sections",
        [&](const std::string& directory) {
            return generateSections(zendrel::bench::ordinaryNames(sizes.emptySections), false,
                                    directory, "sections.obj");
        }));
    results.push_back(benchmarkHostile(
        options, std::to_string(sizes.floodNames) + " names colliding under a fixed key", "flood",
        [&](const std::string& directory) {
            return generateSections(zendrel::bench::collidingNames(sizes.floodNames), false,
                                    directory, "flood.obj");
        }));
    results.push_back(benchmarkHostile(
        options, std::to_string(sizes.floodNames) + " ordinary names", "ordinary",
        [&](const std::string& directory) {
            return generateSections(zendrel::bench::ordinaryNames(sizes.floodNames), false,
                                    directory, "ordinary.obj");
        }));
    // Judged as the sizes are: warnings on, the relocation listing on.
    HostileRun plain;
    plain.sizesTarget = true;
    results.push_back(benchmarkHostile(
        options,
        "a refer record of 101 entries numbered 02, padded to " +
            std::to_string(sizes.longLine >> 10U) + " KiB (100 warnings)",
        "long-line",
        [&](const std::string& directory) {
            return zendrel::bench::generateLongReferRecord(sizes.longLine, directory, "line.obj");
        },
        plain));
    HostileRun listed = plain;
    listed.arguments.emplace_back("--relocations");
    listed.symbolsListed = true;
    results.push_back(benchmarkHostile(
        options,
        std::to_string(sizes.namedModifications) +
            " modification records naming their symbol, with --relocations",
        "named-modifications",
        [&](const std::string& directory) {
            return zendrel::bench::generateNamedModifications(sizes.namedModifications, directory,
                                                              "named.obj");
        },
        listed));
    results.push_back(benchmarkHostile(
        options, std::to_string(sizes.referRecords) + " refer records of 12 entries",
        "refer-records",
        [&](const std::string& directory) {
            return zendrel::bench::generateReferRecords(sizes.referRecords, directory, "refer.obj");
        },
        plain));
    return results;
}

// The library runs: a program needing 100 sections of a 10,000-section library, given with -l
// and, side by side, the same files all as inputs (which loads all 10,000); a chain of sections
// each needing the next, at two lengths, to show the search stays linear.
struct LibraryRow {
    std::string what;
    GeneratedSet set;
    double seconds = 0;
    long peakKiB = 0;
};

std::vector<LibraryRow> benchmarkLibraries(const Options& options) {
    const int sections = options.smoke ? 1000 : 10000;
    const int needed = options.smoke ? 10 : 100;
    const int chainShort = options.smoke ? 100 : 1000;
    const int chainLong = 4 * chainShort;
    const std::string directory = options.work + "/libraries";
    makeDirectory(directory);
    struct Run {
        std::string what;
        std::string folder;
        std::function<GeneratedSet(const std::string&)> generate;
        bool asLibrary = true;
    };
    const std::vector<Run> runs = {
        {std::to_string(needed) + " of " + std::to_string(sections) + " sections, with -l",
         "needed",
         [&](const std::string& at) {
             return zendrel::bench::generateLibraryProgram(sections, needed, at);
         }},
        {"the same files, all as inputs", "needed",
         [&](const std::string& at) {
             return zendrel::bench::generateLibraryProgram(sections, needed, at);
         },
         false},
        {"a chain of " + std::to_string(chainShort) + " sections, with -l", "chain-short",
         [&](const std::string& at) {
             return zendrel::bench::generateLibraryChain(chainShort, at);
         }},
        {"a chain of " + std::to_string(chainLong) + " sections, with -l", "chain-long",
         [&](const std::string& at) {
             return zendrel::bench::generateLibraryChain(chainLong, at);
         }},
    };
    std::vector<LibraryRow> rows(runs.size());
    std::vector<std::vector<std::string>> loaders(runs.size());
    std::vector<std::vector<double>> times(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string at = directory + "/" + runs[i].folder;
        makeDirectory(at);
        rows[i].what = runs[i].what;
        rows[i].set = generateInChild([&] { return runs[i].generate(at); });
        loaders[i] = {options.zendrel, rows[i].set.fileNames[0]};
        if (runs[i].asLibrary) {
            loaders[i].emplace_back("-l");
        }
        loaders[i].push_back(rows[i].set.fileNames[1]);
        loaders[i].insert(loaders[i].end(), {"-a", "0"});
    }
    // Side by side: each round runs every row once, so that a busy moment falls on all alike.
    const int rounds = options.smoke ? 1 : options.runs;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const std::string at = directory + "/" + runs[i].folder;
            const Sample sample = runProcess(loaders[i], at, at + "/console.txt");
            checkRun(sample, at + "/console.txt", runs[i].what);
            times[i].push_back(sample.seconds);
            rows[i].peakKiB = std::max(rows[i].peakKiB, sample.peakKiB);
        }
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        rows[i].seconds = median(times[i]);
    }
    return rows;
}

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                throw std::invalid_argument(arg + " needs a value");
            }
            return argv[++i];
        };
        if (arg == "--zendrel") {
            options.zendrel = value();
        } else if (arg == "--floor") {
            options.floor = value();
        } else if (arg == "--empty") {
            options.empty = value();
        } else if (arg == "--examples") {
            options.examples = value();
        } else if (arg == "--work") {
            options.work = value();
        } else if (arg == "--runs") {
            options.runs = std::max(1, std::stoi(value()));
        } else if (arg == "--sizes") {
            options.sizes.clear();
            std::stringstream list(value());
            for (std::string item; std::getline(list, item, ',');) {
                options.sizes.push_back(std::stoi(item));
            }
        } else if (arg == "--smoke") {
            options.smoke = true;
        } else {
            throw std::invalid_argument("unknown option " + arg);
        }
    }
    if (options.zendrel.empty() || options.floor.empty() || options.empty.empty() ||
        options.examples.empty() || options.work.empty() || options.sizes.empty()) {
        throw std::invalid_argument(
            "--zendrel, --floor, --empty, --examples and --work are needed");
    }
    if (options.smoke) {
        options.sizes = {*std::min_element(options.sizes.begin(), options.sizes.end())};
    }
    return options;
}

// The floor target: the size it is judged at and the most its time may be, in floor times.
constexpr int floorScale = 16;
constexpr double floorLimit = 4.0;

const char* verdict(bool met) {
    return met ? "met" : "MISSED";
}

} // namespace

int main(int argc, char** argv) {
    try {
        const Options options = parseOptions(argc, argv);
        std::vector<SizeResult> results;
        for (const int scale : options.sizes) {
            results.push_back(benchmarkSize(options, scale));
        }
        const ExampleResult examples = benchmarkExamples(options);
        const std::vector<HostileResult> hostile = benchmarkHostileInputs(options);
        const std::vector<LibraryRow> libraries = benchmarkLibraries(options);

        std::printf("zendrel benchmark: %d run%s per size, medians of wall time, peak resident "
                    "memory the largest of the runs\n\n",
                    options.smoke ? 1 : options.runs,
                    options.smoke || options.runs == 1 ? "" : "s");
        std::printf("| size | sections | symbols | M records | input bytes | report bytes | "
                    "zendrel ms | floor ms | time / floor | peak RSS KiB | RSS / (in+report+2 MiB) "
                    "| floor RSS KiB |\n");
        std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|\n");
        double worstMemory = 0;
        for (const SizeResult& r : results) {
            const double floorRatio = r.zendrelSeconds / r.floorSeconds;
            const double memoryRatio = static_cast<double>(r.peakKiB) * 1024.0 / r.budgetBytes();
            worstMemory = std::max(worstMemory, memoryRatio);
            std::printf(
                "| %dx | %d | %d | %d | %lld | %lld | %.2f | %.2f | %.2f | %ld | %.2f | %ld |\n",
                r.scale, r.set.sections, r.set.symbols, r.set.modifications,
                static_cast<long long>(r.set.inputBytes), r.reportBytes, r.zendrelSeconds * 1e3,
                r.floorSeconds * 1e3, floorRatio, r.peakKiB, memoryRatio, r.floorPeakKiB);
        }
        std::printf("\nbundled examples: zendrel %.3f ms, empty C++ program %.3f ms, ratio %.2f\n",
                    examples.zendrelSeconds * 1e3, examples.emptySeconds * 1e3,
                    examples.zendrelSeconds / examples.emptySeconds);

        std::printf("\nhostile inputs (one file each, -a 0):\n\n");
        std::printf("| input | input bytes | report bytes | stderr bytes | zendrel ms | "
                    "peak RSS KiB | RSS / its budget |\n");
        std::printf("|---|---|---|---|---|---|---|\n");
        for (const HostileResult& r : hostile) {
            std::printf("| %s | %lld | %lld | %lld | %.2f | %ld | %.2f (%s) |\n", r.what.c_str(),
                        static_cast<long long>(r.set.inputBytes), r.reportBytes, r.errorBytes,
                        r.zendrelSeconds * 1e3, r.peakKiB, r.memoryRatio(),
                        r.sizesTarget ? "2 x (in+report+2 MiB)" : "4 x (in+report) + 2 MiB");
        }
        std::printf("\nlibraries (two files each, -a 0, run side by side):\n\n");
        std::printf("| run | library sections | input bytes | zendrel ms | peak RSS KiB |\n");
        std::printf("|---|---|---|---|---|\n");
        for (const LibraryRow& r : libraries) {
            std::printf("| %s | %d | %lld | %.2f | %ld |\n", r.what.c_str(), r.set.sections,
                        static_cast<long long>(r.set.inputBytes), r.seconds * 1e3, r.peakKiB);
        }
        if (options.smoke) {
            std::printf("\nsmoke run: every run succeeded; timing and memory are not judged\n");
            return 0;
        }

        bool allMet = true;
        const auto smallest = std::min_element(
            results.begin(), results.end(),
            [](const SizeResult& a, const SizeResult& b) { return a.scale < b.scale; });
        const auto largest = std::max_element(
            results.begin(), results.end(),
            [](const SizeResult& a, const SizeResult& b) { return a.scale < b.scale; });
        std::printf("\ntargets:\n");
        if (largest->scale > smallest->scale) {
            const double growth = largest->zendrelSeconds / smallest->zendrelSeconds;
            const double allowed = 20.0 * largest->scale / (16.0 * smallest->scale);
            const bool met = growth <= allowed;
            allMet = allMet && met;
            std::printf("  growth: %dx takes %.2f times as long as %dx (at most %.2f): %s\n",
                        largest->scale, growth, smallest->scale, allowed, verdict(met));
        }
        const auto judged = std::find_if(results.begin(), results.end(),
                                         [](const SizeResult& r) { return r.scale == floorScale; });
        if (judged != results.end()) {
            const double floorRatio = judged->zendrelSeconds / judged->floorSeconds;
            const bool met = floorRatio <= floorLimit;
            allMet = allMet && met;
            std::printf("  floor: %dx takes %.2f times as long as the floor (at most %.0f): %s\n",
                        floorScale, floorRatio, floorLimit, verdict(met));
        } else {
            std::printf("  floor: not judged (it is judged at %dx only, which was not run)\n",
                        floorScale);
        }
        std::printf("  memory: at worst %.2f times (input + report + 2 MiB) (at most 2): %s\n",
                    worstMemory, verdict(worstMemory <= 2.0));
        allMet = allMet && worstMemory <= 2.0;
        // The hostile inputs: the two many-section ones (the first two rows) by memory, the flood
        // (third) against the ordinary names (fourth) by time.
        const double sectionsMemory = std::max(hostile[0].memoryRatio(), hostile[1].memoryRatio());
        std::printf("  many sections: at worst %.2f times (4 x (input + report) + 2 MiB) (at most "
                    "1): %s\n",
                    sectionsMemory, verdict(sectionsMemory <= 1.0));
        allMet = allMet && sectionsMemory <= 1.0;
        const double flood = hostile[2].zendrelSeconds / hostile[3].zendrelSeconds;
        std::printf("  flood: colliding names take %.2f times as long as ordinary ones (at most "
                    "3): %s\n",
                    flood, verdict(flood <= 3.0));
        allMet = allMet && flood <= 3.0;
        // The rest by the sizes' memory target, and by standard error against the input.
        double inputsMemory = 0;
        double inputsErrors = 0;
        for (std::size_t i = 4; i < hostile.size(); ++i) {
            inputsMemory = std::max(inputsMemory, hostile[i].memoryRatio());
            inputsErrors =
                std::max(inputsErrors, static_cast<double>(hostile[i].errorBytes) /
                                           static_cast<double>(hostile[i].set.inputBytes));
        }
        std::printf("  long lines, named records, refer records: at worst %.2f times (input + "
                    "report + 2 MiB) (at most 2): %s\n",
                    inputsMemory, verdict(inputsMemory <= 2.0));
        std::printf("  their standard error: at worst %.3f times the input (at most 1): %s\n",
                    inputsErrors, verdict(inputsErrors <= 1.0));
        allMet = allMet && inputsMemory <= 2.0 && inputsErrors <= 1.0;
        // The libraries: the search against loading everything, and the chain's growth.
        const double searched = libraries[0].seconds / libraries[1].seconds;
        std::printf("  library: the needed sections take %.2f times as long as all as inputs (at "
                    "most 0.5): %s\n",
                    searched, verdict(searched <= 0.5));
        const double chain = libraries[3].seconds / libraries[2].seconds;
        std::printf("  chain: 4 times the sections take %.2f times as long (at most 4): %s\n",
                    chain, verdict(chain <= 4.0));
        allMet = allMet && searched <= 0.5 && chain <= 4.0;
        return allMet ? 0 : 2;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "zendrel_bench: %s\n", failure.what());
        return 1;
    }
}
