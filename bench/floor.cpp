// The floor of the benchmark: the least any careful loader must do. Reads every input file whole
// (one buffer sized from the file's length), then writes a file of the report's size in one write
// and puts it in place as a report must be: synced, renamed over the old one, directory synced.
//
//   zendrel_floor REPORT_BYTES OUTPUT_FILE INPUT_FILE...
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Reads the whole file; false when it cannot be read.
bool readWhole(const char* path, std::string& bytes) {
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return false;
    }
    bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            bytes.resize(bytes.size() * 2);
        }
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    ::close(fd);
    return got > 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: zendrel_floor REPORT_BYTES OUTPUT_FILE INPUT_FILE...\n");
        return 2;
    }
    std::string bytes;
    for (int i = 3; i < argc; ++i) {
        if (!readWhole(argv[i], bytes)) {
            return 1;
        }
    }
    // The report as a careful tool must put it in place: a new file beside the old one, synced to
    // disk, renamed over it, and the directory synced.
    const std::string report(std::strtoull(argv[1], nullptr, 10), '.');
    const std::string temporary = std::string(argv[2]) + ".new";
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0) {
        return 1;
    }
    const bool written =
        ::write(out, report.data(), report.size()) == static_cast<ssize_t>(report.size());
    const bool synced = ::fsync(out) == 0;
    const bool closed = ::close(out) == 0;
    if (!written || !synced || !closed || ::rename(temporary.c_str(), argv[2]) != 0) {
        return 1;
    }
    const int directory = ::open(".", O_RDONLY);
    const bool directorySynced = directory >= 0 && ::fsync(directory) == 0;
    if (directory >= 0) {
        ::close(directory);
    }
    return directorySynced ? 0 : 1;
}
