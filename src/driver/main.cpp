// The zendrel command: the real console and the real file system handed to one run.
#include <iostream>
#include <string>
#include <vector>

#include "driver/loader.hpp"
#include "driver/real_disk_interface.hpp"

#ifdef _WIN32
#include <cstdio>

#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    // The console output is the same bytes everywhere: lines end in LF, not in CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    zendrel::RealDiskInterface disk;
    return zendrel::runLoader(arguments, std::cin, std::cout, disk);
}
