#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "objfile/messages.hpp"
#include "objfile/object_reader.hpp"

namespace zendrel {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The whole content of the file, read to its end (so pipes load like plain files).
std::string readWholeFile(const std::string& fileName) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName.c_str(), "rb"));
    if (!file) {
        throw std::runtime_error(message::couldNotRead);
    }
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
        bytes.append(chunk, got);
        if (got < sizeof chunk) {
            break;
        }
    }
    if (std::ferror(file.get()) != 0) {
        throw std::runtime_error(message::couldNotRead);
    }
    return bytes;
}

} // namespace

void loadObjectFile(RunState& state, const std::string& fileName) {
    state.currentPass = 1;
    const std::string bytes = readWholeFile(fileName);
    loadObjectText(state, bytes);
}

} // namespace zendrel
