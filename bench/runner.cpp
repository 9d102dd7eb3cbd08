// The whole-process benchmark. Generates object programs at several sizes, runs the real zendrel
// process on them several times, and beside each run the floor program on the same files; then
// prints medians, peak memory and the three targets. Also compares zendrel on the bundled examples
// with an empty C++ program. Every zendrel run must end with "Done." and exit status 0.
//
//   zendrel_bench --zendrel BIN --floor BIN --empty BIN --examples DIR --work DIR
//                 [--sizes 1,4,16] [--runs N] [--smoke]
//
// --smoke runs the smallest size once and checks only that the runs succeed, never their timing.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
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
// `stdoutPath`; measures its wall time and its peak resident memory.
Sample runProcess(const std::vector<std::string>& argv, const std::string& directory,
                  const std::string& stdoutPath) {
    std::vector<char*> args;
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
        if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0) {
            ::_exit(126);
        }
        ::close(in);
        ::close(out);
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

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

long long fileSize(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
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

struct SizeResult {
    int scale = 0;
    GeneratedSet set;
    long long reportBytes = 0;
    double zendrelSeconds = 0;
    double floorSeconds = 0;
    long peakKiB = 0;
    long floorPeakKiB = 0;
    [[nodiscard]] double budgetBytes() const {
        return static_cast<double>(set.inputBytes + reportBytes + 2 * 0x100000);
    }
};

SizeResult benchmarkSize(const Options& options, int scale) {
    SizeResult result;
    result.scale = scale;
    const std::string directory = options.work + "/x" + std::to_string(scale);
    makeDirectory(directory);
    const auto shape = zendrel::bench::shapeForScale(scale);
    result.set = zendrel::bench::generatePrograms(shape, directory);

    char start[16];
    std::snprintf(start, sizeof start, "%X", static_cast<unsigned>(shape.startAddress));
    std::vector<std::string> loader{options.zendrel};
    loader.insert(loader.end(), result.set.fileNames.begin(), result.set.fileNames.end());
    loader.insert(loader.end(), {"-a", start});

    const std::string console = directory + "/console.txt";
    const std::string report = directory + "/outfile";
    std::vector<double> zendrelTimes;
    std::vector<double> floorTimes;
    std::string firstReport;
    const int runs = options.smoke ? 1 : options.runs;
    for (int run = 0; run < runs; ++run) {
        const Sample sample = runProcess(loader, directory, console);
        checkRun(sample, console, "size " + std::to_string(scale) + "x");
        zendrelTimes.push_back(sample.seconds);
        result.peakKiB = std::max(result.peakKiB, sample.peakKiB);
        if (run == 0) {
            firstReport = readFile(report);
            result.reportBytes = static_cast<long long>(firstReport.size());
            // The report must list every symbol that lies strictly inside its section.
            const std::string dumpHeading = "\r\n\r\nAddress      Contents\r\n";
            const std::size_t mapEnd = firstReport.find(dumpHeading);
            const std::string map = firstReport.substr(0, mapEnd);
            std::size_t symbolLines = 0;
            for (std::size_t at = map.find("\r\n             "); at != std::string::npos;
                 at = map.find("\r\n             ", at + 2)) {
                ++symbolLines;
            }
            if (mapEnd == std::string::npos ||
                static_cast<long long>(symbolLines) != result.set.listedSymbols) {
                throw std::runtime_error("size " + std::to_string(scale) +
                                         "x: the load map lists " + std::to_string(symbolLines) +
                                         " symbols, expected " +
                                         std::to_string(result.set.listedSymbols));
            }
        } else if (fileSize(report) != result.reportBytes || readFile(report) != firstReport) {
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

        std::printf("zendrel benchmark: %d run%s per size, medians of wall time, peak resident "
                    "memory the largest of the runs\n\n",
                    options.smoke ? 1 : options.runs,
                    options.smoke || options.runs == 1 ? "" : "s");
        std::printf("| size | sections | symbols | M records | input bytes | report bytes | "
                    "zendrel ms | floor ms | time / floor | peak RSS KiB | RSS / (in+report+2 MiB) "
                    "| floor RSS KiB |\n");
        std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|\n");
        double worstFloor = 0;
        double worstMemory = 0;
        for (const SizeResult& r : results) {
            const double floorRatio = r.zendrelSeconds / r.floorSeconds;
            const double memoryRatio = static_cast<double>(r.peakKiB) * 1024.0 / r.budgetBytes();
            worstFloor = std::max(worstFloor, floorRatio);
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
        std::printf("  floor: at worst %.2f times the floor (at most 3): %s\n", worstFloor,
                    verdict(worstFloor <= 3.0));
        std::printf("  memory: at worst %.2f times (input + report + 2 MiB) (at most 2): %s\n",
                    worstMemory, verdict(worstMemory <= 2.0));
        allMet = allMet && worstFloor <= 3.0 && worstMemory <= 2.0;
        return allMet ? 0 : 2;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "zendrel_bench: %s\n", failure.what());
        return 1;
    }
}
