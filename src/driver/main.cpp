// The zendrel command: the real console and the real file system handed to one run.
#include <iostream>
#include <string>
#include <vector>

#include "driver/loader.hpp"
#include "driver/real_disk_interface.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    zendrel::RealDiskInterface disk;
    return zendrel::runLoader(arguments, std::cin, std::cout, disk);
}
