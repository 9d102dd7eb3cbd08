// The loader's core as the browser page calls it, compiled to WebAssembly: the page puts the
// files its user chose on a disk in memory, runs one command line on it and reads the result as
// JSON. core_api.js wraps these functions for the page.
#include <cstddef>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/loader.hpp"
#include "driver/memory_disk.hpp"
#include "driver/result_json.hpp"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#define ZENDREL_EXPORT extern "C" EMSCRIPTEN_KEEPALIVE
#else
#define ZENDREL_EXPORT extern "C"
#endif

namespace {

zendrel::MemoryDisk& disk() {
    static zendrel::MemoryDisk files;
    return files;
}

std::string& lastResult() {
    static std::string json;
    return json;
}

} // namespace

// Empties the disk.
ZENDREL_EXPORT void zendrel_clear_files() {
    disk().files.clear();
}

// Puts the file `name` (`nameSize` bytes) holding `size` bytes at `bytes` on the disk, in place
// of any file of that name.
ZENDREL_EXPORT void zendrel_put_file(const char* name, std::size_t nameSize, const char* bytes,
                                     std::size_t size) {
    disk().files[std::string(name, nameSize)] = std::string(bytes, size);
}

// Runs the command line `arguments` (`argumentsSize` bytes: each argument followed by a NUL),
// with `keyboard` (`keyboardSize` bytes) typed at the start-address prompt. Returns the result
// as JSON, NUL-terminated, valid until the next run; the disk then holds what the run wrote.
ZENDREL_EXPORT const char* zendrel_run(const char* arguments, std::size_t argumentsSize,
                                       const char* keyboard, std::size_t keyboardSize) {
    std::vector<std::string> argumentList;
    std::string argument;
    for (std::size_t i = 0; i < argumentsSize; ++i) {
        if (arguments[i] == '\0') {
            argumentList.push_back(argument);
            argument.clear();
        } else {
            argument += arguments[i];
        }
    }
    std::istringstream typed(std::string(keyboard, keyboardSize));
    std::ostringstream console;
    std::ostringstream errors;
    const zendrel::RunResult result =
        zendrel::runLoader(argumentList, typed, console, disk(), errors);
    std::optional<std::string_view> report;
    if (const auto written = disk().files.find(result.reportFile);
        !result.reportFile.empty() && written != disk().files.end()) {
        report = written->second;
    }
    lastResult() = zendrel::resultJson(result, console.str(), errors.str(), report);
    return lastResult().c_str();
}

// The bytes of the file `name` (`nameSize` bytes) on the disk, as the last run left it, their
// count in `size`; null when the disk holds no such file. Valid until the disk changes.
ZENDREL_EXPORT const char* zendrel_file(const char* name, std::size_t nameSize, std::size_t* size) {
    const auto found = disk().files.find(std::string(name, nameSize));
    if (found == disk().files.end()) {
        *size = 0;
        return nullptr;
    }
    *size = found->second.size();
    return found->second.data();
}
