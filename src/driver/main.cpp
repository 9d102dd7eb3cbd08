#include <iostream>
#include <string>
#include <vector>

#include "driver/loader.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    return zendrel::runLoader(arguments, std::cin, std::cout);
}
