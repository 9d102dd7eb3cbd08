// The real disk's replacement of a file where the system has no POSIX calls (Windows): a hidden
// file beside the target, renamed over it once complete, its name removed on the signals the C
// library delivers that end the process; or a file that is no regular file (a device such as
// NUL) written where it stands.
#include "driver/real_disk_interface.hpp"

#include "driver/real_disk_interface_cleanup.hpp"

#ifndef ZENDREL_POSIX_FILES

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#endif

namespace zendrel {

namespace {

using real_disk::forgetPending;
using real_disk::rememberPending;
using real_disk::removePendingOnInterruption;
using real_disk::temporaryNameFor;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Creates `name` for writing, failing if it exists, with the permissions of a plainly created
// file. Not fopen's "x": Microsoft's older C runtime (msvcrt, what mingw-w64 links) ignores it and
// opens the existing file.
File createNew(const std::string& name) {
#ifdef _WIN32
    const int descriptor =
        _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    File file{descriptor < 0 ? nullptr : _fdopen(descriptor, "wb")};
    if (descriptor >= 0 && !file) {
        _close(descriptor);
    }
    return file;
#else
    return File{std::fopen(name.c_str(), "wbx")};
#endif
}

// A hidden file renamed over its target when placed; with an empty `name`, the target itself
// (a device), written where it stands.
class TemporaryFile final : public ReplacementFile {
  public:
    TemporaryFile(File file, std::string name, int slot, std::string target)
        : file_(std::move(file)), name_(std::move(name)), slot_(slot), target_(std::move(target)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    TemporaryFile(TemporaryFile&&) = delete;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    ~TemporaryFile() override { discard(); }

    void write(std::string_view text) override {
        if (!failed_ && file_ &&
            std::fwrite(text.data(), 1, text.size(), file_.get()) != text.size()) {
            failed_ = true;
        }
    }

    [[nodiscard]] bool writtenWhereItStands() const override { return name_.empty(); }

    WriteStatus finish() override {
        if (finished_) {
            return WriteStatus::Written;
        }
        const bool closed = file_ && std::fclose(file_.release()) == 0;
        if (failed_ || !closed) {
            discard();
            return WriteStatus::CouldNotWrite;
        }
        finished_ = true;
        return WriteStatus::Written;
    }

    WriteStatus place() override {
        if (!finished_) {
            return WriteStatus::CouldNotWrite;
        }
        if (name_.empty() || placed_) {
            return WriteStatus::Written;
        }
        // std::rename may not replace an existing file (it does not on Windows);
        // std::filesystem::rename does, on every platform.
        std::error_code error;
        std::filesystem::rename(name_, target_, error);
        if (error) {
            discard(); // a failed replacement goes at once, not when it is destroyed
            return WriteStatus::CouldNotCreate;
        }
        forgetPending(slot_);
        slot_ = -1;
        placed_ = true; // nothing is left to remove
        return WriteStatus::Written;
    }

  private:
    void discard() {
        file_.reset();
        if (!name_.empty() && !placed_ && !removed_) {
            std::remove(name_.c_str());
            forgetPending(slot_);
            slot_ = -1;
            removed_ = true;
        }
    }

    File file_;
    std::string name_;
    int slot_;
    std::string target_;
    bool failed_ = false;
    bool finished_ = false;
    bool placed_ = false;
    bool removed_ = false;
};

// A file that is no regular file and no directory (a device such as NUL), opened to be written
// where it stands. nullptr with `error` 0 when `path` is no such file, which is then replaced;
// nullptr with the errno in `error` when it cannot be opened.
std::unique_ptr<TemporaryFile> openWhereItStands(const std::string& path, int& error) {
    namespace fs = std::filesystem;
    std::error_code statusError;
    const fs::file_status named = fs::status(path, statusError);
    if (statusError || !fs::exists(named) || fs::is_regular_file(named) ||
        fs::is_directory(named)) {
        return nullptr;
    }
    if (File file{std::fopen(path.c_str(), "ab")}) {
        return std::make_unique<TemporaryFile>(std::move(file), std::string(), -1, path);
    }
    error = errno;
    return nullptr;
}

// Follows `path` through symbolic links, a link's relative target taken from the link's own
// directory, to the name of the file it finally stands for, in `target`; false, with the reason
// in `reason`, for a loop or a chain of more than 40 links, or a link that cannot be read.
bool resolveLinks(const std::string& path, std::filesystem::path& target, std::string& reason) {
    namespace fs = std::filesystem;
    std::error_code error;
    target = path;
    for (int followed = 0; fs::is_symlink(fs::symlink_status(target, error)); ++followed) {
        const fs::path link = fs::read_symlink(target, error);
        if (followed == 40 || error) {
            reason = followed == 40 ? "Too many levels of symbolic links" : error.message();
            return false;
        }
        target =
            link.is_absolute() || !target.has_parent_path() ? link : target.parent_path() / link;
    }
    return true;
}

// A hidden new file beside `target`, with the earlier file's permissions, its name entered in the
// table the signal handlers remove; nullptr, with the errno of the last attempt in `error`, when
// none can be made.
std::unique_ptr<TemporaryFile> createNamed(const std::filesystem::path& target, int& error) {
    namespace fs = std::filesystem;
    std::error_code statusError;
    const fs::perms earlier = fs::is_regular_file(fs::status(target, statusError))
                                  ? fs::status(target, statusError).permissions()
                                  : fs::perms::unknown;
    std::random_device seed;
    std::minstd_rand generator(seed());
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string name = temporaryNameFor(target, generator);
        if (File file = createNew(name)) {
            const int slot = rememberPending(name);
            if (slot < 0) {
                file.reset();
                std::remove(name.c_str());
                error = ENAMETOOLONG;
                return nullptr;
            }
            if (earlier != fs::perms::unknown) {
                fs::permissions(name, earlier, statusError);
            }
            return std::make_unique<TemporaryFile>(std::move(file), std::move(name), slot,
                                                   target.string());
        }
        if (errno != EEXIST) {
            break;
        }
    }
    error = errno;
    return nullptr;
}

} // namespace

std::unique_ptr<ReplacementFile> RealDiskInterface::createReplacement(const std::string& path) {
    reason_.clear();
    const auto failWith = [this](int error) {
        reason_ = std::strerror(error);
        return nullptr;
    };
    if (path.empty()) {
        return failWith(ENOENT); // no file has an empty name, nor is one made of it
    }
    removePendingOnInterruption();
    int error = 0;
    if (auto direct = openWhereItStands(path, error)) {
        return direct;
    }
    if (error != 0) {
        return failWith(error);
    }
    // A symbolic link stays a link: the file it finally names is replaced.
    std::filesystem::path target;
    if (!resolveLinks(path, target, reason_)) {
        return nullptr;
    }
    if (auto named = createNamed(target, error)) {
        return named;
    }
    return failWith(error);
}

} // namespace zendrel

#endif
