#include "driver/real_disk_interface.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

namespace zendrel {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Creates `name` for writing, failing if it exists, with the permissions of a plainly created
// file. Not fopen's "x": Microsoft's older C runtime (msvcrt, what mingw-w64 links) ignores it and
// opens the existing file; the exclusive open below is the same on every C runtime.
File createNew(const std::string& name) {
#ifdef _WIN32
    const int descriptor =
        _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    File file{descriptor < 0 ? nullptr : _fdopen(descriptor, "wb")};
    if (descriptor >= 0 && !file) {
        _close(descriptor);
    }
#else
    const int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    File file{descriptor < 0 ? nullptr : ::fdopen(descriptor, "wb")};
    if (descriptor >= 0 && !file) {
        ::close(descriptor);
    }
#endif
    return file;
}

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
        if (File file = createNew(temporaryName)) {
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
        // std::rename may not replace an existing file (it does not on Windows);
        // std::filesystem::rename does, on every platform.
        std::error_code error;
        std::filesystem::rename(name_, target_, error);
        if (error) {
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

} // namespace

bool RealDiskInterface::readFile(const std::string& path, std::string& contents) {
    const File file{std::fopen(path.c_str(), "rb")};
    if (!file) {
        return false;
    }
    // A plain file is read straight into room of its size and one byte more, to meet its end in
    // the same read; reading still goes on to the end, so that a pipe, or a file that grows
    // meanwhile, is read whole.
    std::error_code error;
    const auto size =
        std::filesystem::is_regular_file(path, error) ? std::filesystem::file_size(path, error) : 0;
    std::size_t got = 0;
    contents.resize(error ? 1 : static_cast<std::size_t>(size) + 1);
    for (;;) {
        if (got == contents.size()) {
            contents.resize(std::max<std::size_t>(2 * got, 65536));
        }
        const std::size_t room = contents.size() - got;
        const std::size_t read = std::fread(contents.data() + got, 1, room, file.get());
        got += read;
        if (read < room) {
            break;
        }
    }
    contents.resize(got);
    return std::ferror(file.get()) == 0;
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
