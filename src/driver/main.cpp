// The zendrel command: the real console and the real file system handed to one run.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "common/messages.hpp"
#include "common/terminal_text.hpp"
#include "driver/loader.hpp"
#include "driver/real_console.hpp"
#include "driver/real_disk_interface.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv) {
    zendrel::prepareProcess();
#ifdef _WIN32
    // The console output and the diagnostics are the same bytes everywhere: lines end in LF,
    // not in CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    int status = 1;
    try {
        std::vector<std::string> arguments;
        for (int i = 1; i < argc; ++i) {
            arguments.emplace_back(argv[i]);
        }
        zendrel::ConsoleInput input;
        zendrel::ConsoleOutput output;
        std::istream keyboard(&input);
        std::ostream console(&output);
        zendrel::RealDiskInterface disk;
        status =
            zendrel::runLoader(arguments, keyboard, console, disk, std::cerr,
                               zendrel::standardErrorEnvironment(), zendrel::libraryPathVariable())
                .status;
        // The console's own failures are told on standard error, the one place left to tell them
        // (the system's reason shown as any other text is).
        if (input.error() != 0) {
            std::fprintf(stderr, "zendrel: could not read standard input: %s\n",
                         zendrel::terminalText(std::strerror(input.error())).c_str());
        }
        // A pipe whose reader has stopped early (`zendrel ... | head -1`) is no error worth a
        // message: the status alone says that not every line was taken.
        if (output.error() != 0 && output.error() != EPIPE) {
            std::fprintf(stderr, "zendrel: could not write standard output: %s\n",
                         zendrel::terminalText(std::strerror(output.error())).c_str());
        }
    } catch (const std::exception&) {
        // Only the lack of memory gets here, before a run has begun or after it has ended (a run
        // reports its own failures): nothing was written, and saying so needs no memory.
        std::fprintf(stderr, "zendrel: error: %s\n", zendrel::message::outOfMemory);
    }
    return status;
}
