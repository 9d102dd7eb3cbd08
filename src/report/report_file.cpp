#include "report/report_file.hpp"

#include <cstdio>
#include <random>
#include <stdexcept>

#include "objfile/messages.hpp"

namespace zendrel {

namespace {

// Creates a new file named after `fileName` that did not exist before; returns it with its name.
std::FILE* createTemporary(const std::string& fileName, std::string& temporaryName) {
    std::random_device seed;
    std::minstd_rand generator(seed());
    for (int attempt = 0; attempt < 64; ++attempt) {
        temporaryName = "." + fileName + "." + std::to_string(generator()) + ".tmp";
        // "x": fail if the name exists; the file gets the permissions of a plainly created file.
        if (std::FILE* file = std::fopen(temporaryName.c_str(), "wbx")) {
            return file;
        }
    }
    return nullptr;
}

} // namespace

void writeReportFile(std::ostream& console, std::string_view reportText,
                     const std::string& fileName) {
    console << "Writing output to \"" << fileName << "\"...\n" << std::flush;

    std::string temporaryName;
    std::FILE* file = createTemporary(fileName, temporaryName);
    if (file == nullptr) {
        throw std::runtime_error(message::couldNotCreateOutput);
    }
    const bool written =
        std::fwrite(reportText.data(), 1, reportText.size(), file) == reportText.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::remove(temporaryName.c_str());
        throw std::runtime_error(message::couldNotWriteOutput);
    }
    if (std::rename(temporaryName.c_str(), fileName.c_str()) != 0) {
        std::remove(temporaryName.c_str());
        throw std::runtime_error(message::couldNotCreateOutput);
    }
}

} // namespace zendrel
