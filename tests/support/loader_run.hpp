// One run of the loader on a disk of the tests, as the command runs it: nothing typed at the
// prompt, its result and what it wrote to the console and to standard error.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "common/disk_interface.hpp"
#include "driver/loader.hpp"

namespace zendrel::testing {

struct LoaderRun {
    RunResult result;
    std::string console;
    std::string errors;
};

inline LoaderRun runLoaderOn(DiskInterface& disk, const std::vector<std::string>& arguments) {
    std::istringstream keyboard;
    std::ostringstream console;
    std::ostringstream errors;
    LoaderRun run;
    run.result = runLoader(arguments, keyboard, console, disk, errors);
    run.console = console.str();
    run.errors = errors.str();
    return run;
}

} // namespace zendrel::testing
