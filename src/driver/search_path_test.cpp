#include "driver/search_path.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/memory_disk.hpp"
#include "driver/loader.hpp"

namespace zendrel {
namespace {

using Folders = std::vector<std::string>;

// A list of folders apart by the separator, an empty entry left out; a folder may hold the other
// platform's separator (a Windows drive's ':').
TEST(SearchPath, AListOfFoldersInOrder) {
    const struct {
        const char* text;
        char separator;
        Folders folders;
    } cases[] = {
        {"", ':', {}},
        {"lib", ':', {"lib"}},
        {"a:b/c:/d", ':', {"a", "b/c", "/d"}},
        {"a::b:", ':', {"a", "b"}},
        {":::", ':', {}},
        {":a", ':', {"a"}},
        {R"(C:\lib;D:\course\lib;)", ';', {R"(C:\lib)", R"(D:\course\lib)"}},
        {"a b:c", ';', {"a b:c"}},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(splitFolderList(row.text, row.separator), row.folders) << row.text;
    }
}

// The run looks for a library in the -L folders, then in those of the variable it is handed
// (which the command reads from ZENDREL_LIBRARY_PATH), and lists them all when none holds it.
TEST(SearchPath, TheRunLooksInTheOptionsFoldersThenTheVariables) {
    const std::string variable = std::string("none") + folderListSeparator + "shared";
    const auto run = [&](MemoryDisk& disk, const std::vector<std::string>& arguments) {
        std::istringstream keyboard;
        std::ostringstream console;
        std::ostringstream errors;
        const RunResult result =
            runLoader(arguments, keyboard, console, disk, errors, {}, variable);
        return std::make_pair(result.status, console.str() + errors.str());
    };
    MemoryDisk disk;
    disk.files["main.obj"] = "HMAIN  000000000003\nR02SQRT  \nT000000034B1000\nE000000\n";
    disk.files["shared/sqrt.obj"] = "HSQRT  000000000003\nT00000003AAAAAA\nE\n";
    const std::vector<std::string> arguments = {"main.obj", "-l",           "sqrt.obj", "-L",
                                                "mine",     "--why-loaded", "-a",       "0"};
    auto [status, shown] = run(disk, arguments);
    EXPECT_EQ(status, 0) << shown;
    EXPECT_NE(shown.find("SQRT   shared/sqrt.obj:1: loaded for SQRT"), std::string::npos) << shown;
    disk.files["mine/sqrt.obj"] = disk.files["shared/sqrt.obj"];
    std::tie(status, shown) = run(disk, arguments);
    EXPECT_NE(shown.find("SQRT   mine/sqrt.obj:1: loaded for SQRT"), std::string::npos) << shown;
    disk.files.erase("mine/sqrt.obj");
    disk.files.erase("shared/sqrt.obj");
    std::tie(status, shown) = run(disk, arguments);
    EXPECT_EQ(status, 1);
    EXPECT_NE(shown.find("sqrt.obj: error: Could not read from specified file: No such file or "
                         "directory (given as a library)\n"
                         "sqrt.obj: note: looked for here, as given\n"
                         "mine/sqrt.obj: note: looked for here, in a folder given by -L\n"
                         "none/sqrt.obj: note: looked for here, in a folder of "
                         "ZENDREL_LIBRARY_PATH\n"
                         "shared/sqrt.obj: note: looked for here, in a folder of "
                         "ZENDREL_LIBRARY_PATH\n"),
              std::string::npos)
        << shown;
}

} // namespace
} // namespace zendrel
