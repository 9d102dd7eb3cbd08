// The loader's core as the browser page calls it, compiled to WebAssembly: the page puts the
// files its user chose on a disk in memory, runs one command line on it and reads the result
// (web/page_result.hpp): a short JSON text and tables it copies out of memory as they are.
// Each is declared, with what it does, in core_functions.hpp, the list the module's exports and
// the wrapper core_api.js calls through are made from; a function defined here that the list
// lacks is a warning (-Wmissing-declarations, -Wmissing-prototypes), and a function the list
// names that is not defined here fails the module's link.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/memory_disk.hpp"
#include "driver/loader.hpp"
#include "web/core_functions.hpp"
#include "web/machine_session.hpp"
#include "web/page_result.hpp"

namespace {

zendrel::MemoryDisk& disk() {
    static zendrel::MemoryDisk files;
    return files;
}

// The last run, kept for the tables asked of it afterwards.
zendrel::RunResult& lastRun() {
    static zendrel::RunResult run;
    return run;
}

zendrel::PageResult& lastResult() {
    static zendrel::PageResult result;
    return result;
}

// A table of the last result as bytes.
template <class Item> std::string_view bytesOf(const std::vector<Item>& table) {
    return {reinterpret_cast<const char*>(table.data()), table.size() * sizeof(Item)};
}

std::string_view tableNamed(std::string_view name) {
    const zendrel::PageResult& result = lastResult();
    const std::pair<std::string_view, std::string_view> tables[] = {
        {"symbolNames", result.symbolNames},
        {"symbolNameAt", bytesOf(result.symbolNameAt)},
        {"symbolSection", bytesOf(result.symbolSection)},
        {"symbolAddress", bytesOf(result.symbolAddress)},
        {"recordAddress", bytesOf(result.recordAddress)},
        {"recordHalfBytes", bytesOf(result.recordHalfBytes)},
        {"recordSection", bytesOf(result.recordSection)},
        {"recordLine", bytesOf(result.recordLine)},
        {"recordText", result.recordText},
        {"recordTextAt", bytesOf(result.recordTextAt)},
        {"dumpBytes", bytesOf(result.dumpBytes)},
        {"dumpKinds", bytesOf(result.dumpKinds)},
    };
    for (const auto& [tableName, bytes] : tables) {
        if (tableName == name) {
            return bytes;
        }
    }
    return {};
}

std::unique_ptr<zendrel::MachineSession>& session() {
    static std::unique_ptr<zendrel::MachineSession> running;
    return running;
}

// A count from the page as a whole number (0 for anything below 1 or no number; at most 2^53).
std::uint64_t countOf(double value) {
    if (!(value >= 1)) {
        return 0;
    }
    return value >= 9007199254740992.0 ? std::uint64_t{1} << 53U
                                       : static_cast<std::uint64_t>(std::floor(value));
}

} // namespace

extern "C" void zendrel_clear_files() {
    disk().files.clear();
}

extern "C" void zendrel_put_file(const char* name, std::size_t nameSize, const char* bytes,
                                 std::size_t size) {
    disk().files[std::string(name, nameSize)] = std::string(bytes, size);
}

extern "C" const char* zendrel_run(const char* arguments, std::size_t argumentsSize,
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
    lastResult() = zendrel::PageResult{};
    lastRun() = zendrel::RunResult{};
    zendrel::RunResult& result = lastRun();
    result = zendrel::runLoader(argumentList, typed, console, disk(), errors);
    const bool wroteReport = !result.reportFile.empty() && disk().files.contains(result.reportFile);
    lastResult() = zendrel::pageResult(result, console.str(), errors.str(), wroteReport);
    return lastResult().head.c_str();
}

extern "C" void zendrel_record_texts() {
    if (lastRun().linked) {
        zendrel::addRecordTexts(lastResult(), *lastRun().linked);
    }
}

extern "C" const char* zendrel_table(const char* name, std::size_t nameSize, std::size_t* size) {
    const std::string_view table = tableNamed(std::string_view(name, nameSize));
    *size = table.size();
    return table.data();
}

extern "C" const char* zendrel_file(const char* name, std::size_t nameSize, std::size_t* size) {
    const auto found = disk().files.find(std::string(name, nameSize));
    if (found == disk().files.end()) {
        *size = 0;
        return nullptr;
    }
    *size = found->second.size();
    return found->second.data();
}

extern "C" int zendrel_session_start(double maximumSteps) {
    session().reset();
    const zendrel::RunResult& run = lastRun();
    if (run.status != 0 || !run.linked || !run.linked->image || !run.linked->program) {
        return 0;
    }
    session() = std::make_unique<zendrel::MachineSession>(*run.linked, countOf(maximumSteps));
    return 1;
}

extern "C" void zendrel_session_reset() {
    if (session()) {
        session()->reset();
    }
}

extern "C" void zendrel_session_device(unsigned device, int kind, const char* bytes,
                                       std::size_t size) {
    if (!session() || device > 0xFF) {
        return;
    }
    const auto number = static_cast<std::uint8_t>(device);
    zendrel::SessionDevices& devices = session()->devices();
    if (kind == 1) {
        devices.giveInput(number, std::string(bytes, size));
    } else if (kind == 2) {
        devices.giveOutput(number);
    } else {
        devices.remove(number);
    }
}

extern "C" void zendrel_session_breakpoint(unsigned address, int set) {
    if (session()) {
        session()->setBreakpoint(address, set != 0);
    }
}

extern "C" const char* zendrel_session_step(double count, int stopAt) {
    static std::string state;
    if (!session()) {
        state = "{}";
        return state.c_str();
    }
    const zendrel::SessionStop stop = session()->step(
        countOf(count), stopAt < 0
                            ? std::nullopt
                            : std::optional<std::uint32_t>(static_cast<std::uint32_t>(stopAt)));
    state = session()->stateJson(stop);
    return state.c_str();
}

extern "C" const char* zendrel_session_output(unsigned device, std::size_t* size) {
    if (!session() || device > 0xFF) {
        *size = 0;
        return nullptr;
    }
    const std::string& written = session()->devices().written(static_cast<std::uint8_t>(device));
    *size = written.size();
    return written.data();
}
