#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "objfile/messages.hpp"
#include "objfile/object_reader.hpp"

namespace zendrel {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Reads the whole content of the file into `bytes`, to its end (so pipes load like plain files).
// A plain file is read straight into a buffer of its size, in one read when nothing changes
// under it.
void readWholeFile(const std::string& fileName, ByteBuffer& bytes) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName.c_str(), "rb"));
    if (!file) {
        throw std::runtime_error(message::couldNotRead);
    }
    // The size of a plain file, as a hint: reading still goes on to the end, whatever it finds.
    std::size_t expected = 0;
    std::error_code error;
    if (std::filesystem::is_regular_file(fileName, error)) {
        const auto size = std::filesystem::file_size(fileName, error);
        expected = error ? 0 : static_cast<std::size_t>(size);
    }
    // Reading never buffers twice: the stream reads into the buffer itself.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    // The last file's bytes are not kept: a buffer too small is replaced, not copied into a larger
    // one, and with room to spare so that files of about the same size all fit the first one's.
    bytes.discardAndReserve(expected + 1 > bytes.capacity() ? expected + 1 + expected / 8 : 0);
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.capacity()) {
            bytes.grow(std::max<std::size_t>(65536, bytes.capacity() * 2), got);
        }
        const std::size_t room = bytes.capacity() - got;
        const std::size_t n = std::fread(bytes.data() + got, 1, room, file.get());
        got += n;
        if (n < room) {
            break;
        }
    }
    if (std::ferror(file.get()) != 0) {
        throw std::runtime_error(message::couldNotRead);
    }
    bytes.setSize(got);
}

} // namespace

void loadObjectFile(RunState& state, const std::string& fileName) {
    state.currentPass = 1;
    readWholeFile(fileName, state.fileBuffer);
    loadObjectBuffer(state, std::span<char>(state.fileBuffer.data(), state.fileBuffer.size()));
}

} // namespace zendrel
