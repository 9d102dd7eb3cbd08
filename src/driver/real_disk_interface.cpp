#include "driver/real_disk_interface.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>

namespace zendrel {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Creates a new file beside `path`, named after it (".outfile.N.tmp"), that did not exist before,
// and gives its name.
File createTemporary(const std::string& path, std::string& temporaryName) {
    std::random_device seed;
    std::minstd_rand generator(seed());
    const std::filesystem::path target(path);
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string name = ".";
        name += target.filename().string();
        name += '.';
        name += std::to_string(generator());
        name += ".tmp";
        temporaryName = (target.parent_path() / name).string();
        // "x": fail if the name exists; the file gets the permissions of a plainly created file.
        if (File file{std::fopen(temporaryName.c_str(), "wbx")}) {
            return file;
        }
    }
    return nullptr;
}

// The replacement: a temporary file, renamed over the file it replaces once it is complete.
class TemporaryFile final : public ReplacementFile {
  public:
    TemporaryFile(File file, std::string name, std::string target)
        : file_(std::move(file)), name_(std::move(name)), target_(std::move(target)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    TemporaryFile(TemporaryFile&&) = delete;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    ~TemporaryFile() override {
        if (!committed_) {
            file_.reset();
            std::remove(name_.c_str());
        }
    }

    void write(std::string_view text) override {
        if (!failed_ && std::fwrite(text.data(), 1, text.size(), file_.get()) != text.size()) {
            failed_ = true;
        }
    }

    WriteStatus commit() override {
        if (!file_) {
            return WriteStatus::CouldNotWrite; // committed or failed already
        }
        const bool closed = std::fclose(file_.release()) == 0;
        if (failed_ || !closed) {
            return WriteStatus::CouldNotWrite;
        }
        if (std::rename(name_.c_str(), target_.c_str()) != 0) {
            return WriteStatus::CouldNotCreate;
        }
        committed_ = true;
        return WriteStatus::Written;
    }

  private:
    File file_;
    std::string name_;
    std::string target_;
    bool failed_ = false;
    bool committed_ = false;
};

// The position of the first Ctrl-Z or NUL among the `count` bytes at `bytes`, or `count`.
std::size_t textEnd(const char* bytes, std::size_t count) {
    for (const char stop : {'\0', '\x1A'}) {
        if (const void* found = std::memchr(bytes, stop, count)) {
            count = static_cast<std::size_t>(static_cast<const char*>(found) - bytes);
        }
    }
    return count;
}

} // namespace

ReadStatus RealDiskInterface::readFile(const std::string& path, std::string& contents,
                                       std::size_t limit) {
    const File file{std::fopen(path.c_str(), "rb")};
    if (!file) {
        return ReadStatus::CouldNotRead;
    }
    // A plain file is refused by its size before any read, or read straight into room of its size
    // and one byte more, to meet its end in the same read; reading still goes on to the end (or to
    // the first Ctrl-Z or NUL), so that a pipe, or a file that grows meanwhile, is read whole. Any
    // other file is read in blocks that double, to at most one byte past the limit.
    std::error_code error;
    const auto size =
        std::filesystem::is_regular_file(path, error) ? std::filesystem::file_size(path, error) : 0;
    if (!error && size > limit) {
        return ReadStatus::TooLarge;
    }
    const std::size_t most = limit + 1;
    std::size_t got = 0;
    contents.resize(error ? 1 : static_cast<std::size_t>(size) + 1);
    for (;;) {
        if (got == contents.size()) {
            contents.resize(std::min(most, std::max<std::size_t>(2 * got, 65536)));
        }
        const std::size_t room = contents.size() - got;
        const std::size_t read = std::fread(contents.data() + got, 1, room, file.get());
        // The text ends at the first Ctrl-Z or NUL of what was just read.
        const std::size_t end = textEnd(contents.data() + got, read);
        if (end < read) {
            contents.resize(got + end);
            return ReadStatus::Read;
        }
        got += read;
        if (got > limit) {
            contents.resize(0);
            return ReadStatus::TooLarge;
        }
        if (read < room) {
            break;
        }
    }
    contents.resize(got);
    return std::ferror(file.get()) == 0 ? ReadStatus::Read : ReadStatus::CouldNotRead;
}

std::unique_ptr<ReplacementFile> RealDiskInterface::createReplacement(const std::string& path) {
    std::string temporaryName;
    File file = createTemporary(path, temporaryName);
    if (!file) {
        return nullptr;
    }
    return std::make_unique<TemporaryFile>(std::move(file), temporaryName, path);
}

} // namespace zendrel
