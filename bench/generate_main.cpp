// zendrel_generate SCALE DIRECTORY: writes the benchmark's object programs for SCALE (1 to 16)
// into DIRECTORY and prints what it wrote.
#include <cstdio>
#include <exception>
#include <string>

#include "generator.hpp"

// Exit code 2 means wrong usage, 1 a failure while generating, 0 success.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zendrel_generate SCALE DIRECTORY\n");
        return 2;
    }
    try {
        // std::stoi throws on text that is no number or too large for an int, and shapeForScale
        // throws outside 1 to 16. The handler below turns both into one message and exit code 1.
        const auto shape = zendrel::bench::shapeForScale(std::stoi(argv[1]));
        const auto set = zendrel::bench::generatePrograms(shape, argv[2]);
        std::printf("%d files, %d sections, %d symbols, %d modification records, %lld input bytes, "
                    "%lld bytes loaded from %X\n",
                    static_cast<int>(set.fileNames.size()), set.sections, set.symbols,
                    set.modifications, static_cast<long long>(set.inputBytes),
                    static_cast<long long>(set.loadedBytes),
                    static_cast<unsigned>(shape.startAddress));
        // One path per line in load order, so the list can be handed to a loader as it stands.
        for (const std::string& name : set.fileNames) {
            std::printf("%s\n", name.c_str());
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "zendrel_generate: %s\n", failure.what());
        return 1;
    }
    return 0;
}
