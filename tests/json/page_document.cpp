// Runs the core the way the browser page does, natively, and prints the JSON document the page
// gets (src/web/web_core.cpp on a disk in memory):
//
//   zendrel_page_document ARGUMENTS... < TYPED > DOCUMENT
//
// Every regular file under the current folder (but hidden ones) is put on the disk first, by its
// path from there; standard input is what is typed at the prompt.
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

extern "C" void zendrel_put_file(const char* name, std::size_t nameSize, const char* bytes,
                                 std::size_t size);
extern "C" const char* zendrel_run(const char* arguments, std::size_t argumentsSize,
                                   const char* keyboard, std::size_t keyboardSize);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    for (auto at = fs::recursive_directory_iterator("."); at != fs::recursive_directory_iterator();
         ++at) {
        const std::string name = at->path().lexically_relative(".").generic_string();
        if (at->path().filename().string().front() == '.') {
            if (at->is_directory()) {
                at.disable_recursion_pending();
            }
            continue;
        }
        if (at->is_regular_file()) {
            std::ifstream file(at->path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
            zendrel_put_file(name.data(), name.size(), bytes.data(), bytes.size());
        }
    }
    std::string arguments;
    for (int i = 1; i < argc; ++i) {
        arguments += argv[i];
        arguments += '\0';
    }
    std::ostringstream typed;
    typed << std::cin.rdbuf();
    const std::string keyboard = typed.str();
    std::fputs(zendrel_run(arguments.data(), arguments.size(), keyboard.data(), keyboard.size()),
               stdout);
    return 0;
}
