#include <iostream>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "driver/loader.hpp"

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // A run allocates its sections piece by piece and frees them all at the end: the heap grows a
    // megabyte at a time instead of 128 KiB (a tenth of the system calls) and keeps what is freed
    // instead of handing it back in pieces as the run releases its sections.
    mallopt(M_TOP_PAD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    return zendrel::runLoader(arguments, std::cin, std::cout);
}
