#include "driver/real_disk_interface.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#define ZENDREL_POSIX_FILES 1
#elif defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#endif

namespace zendrel {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A hidden name beside `target` for a file that is not the report yet: ".outfile.N.tmp".
std::string temporaryNameFor(const std::filesystem::path& target, std::minstd_rand& generator) {
    std::string name = ".";
    name += target.filename().string();
    name += '.';
    name += std::to_string(generator());
    name += ".tmp";
    return (target.parent_path() / name).string();
}

// The name of the one replacement that is named while it is incomplete, for the handlers of the
// interrupting signals to remove before the signal takes its course; `pendingSet` says whether
// it holds one.
char pendingName[4096];
volatile std::sig_atomic_t pendingSet = 0;

void rememberPending(const std::string& name) {
    if (name.size() < sizeof pendingName) {
        std::memcpy(pendingName, name.c_str(), name.size() + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        pendingSet = 1;
    }
}

void forgetPending() {
    pendingSet = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

#ifdef ZENDREL_POSIX_FILES

constexpr int interruptions[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void removePendingAndResignal(int signalNumber) {
    if (pendingSet != 0) {
        ::unlink(pendingName);
    }
    // Blocked until the handler returns, then delivered with the default action.
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

// Installs the handlers once, for each interrupting signal that is not ignored.
void removePendingOnInterruption() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    for (const int signalNumber : interruptions) {
        struct sigaction previous = {};
        if (::sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            struct sigaction action = {};
            action.sa_handler = removePendingAndResignal;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            ::sigaction(signalNumber, &action, nullptr);
        }
    }
}

// Holds off the interrupting signals for its lifetime: a name and what it stands for change
// together.
class InterruptionsHeld {
  public:
    InterruptionsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signalNumber : interruptions) {
            sigaddset(&held, signalNumber);
        }
        ::sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    InterruptionsHeld(const InterruptionsHeld&) = delete;
    InterruptionsHeld& operator=(const InterruptionsHeld&) = delete;
    InterruptionsHeld(InterruptionsHeld&&) = delete;
    InterruptionsHeld& operator=(InterruptionsHeld&&) = delete;
    ~InterruptionsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

  private:
    sigset_t previous_ = {};
};

bool writeAll(int descriptor, std::string_view text) {
    while (!text.empty()) {
        const ssize_t wrote = ::write(descriptor, text.data(), text.size());
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

// Makes a rename in `directory` survive a power cut. A directory that cannot be synced (some
// file systems refuse) leaves the rename done all the same.
void syncDirectory(const std::string& directory) {
    const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

// The report on its way to `target`, in one of three forms:
// - Unnamed: a file with no name in the target's directory, linked in under a hidden name and
//   renamed over the target once complete and on disk; until then an interruption of any kind
//   leaves nothing behind. (A target that does not exist yet is linked in directly.)
// - Named: a hidden file beside the target, renamed over it once complete and on disk, and
//   removed if the run is interrupted by SIGINT, SIGTERM or SIGHUP before that.
// - InPlace: the target itself, emptied and written over, when the directory takes no new file
//   but the target may be written: the one form that can leave it half-written.
class DescriptorFile final : public ReplacementFile {
  public:
    enum class Form { Unnamed, Named, InPlace };

    DescriptorFile(Form form, int descriptor, std::string name, std::string target,
                   std::string directory)
        : form_(form), descriptor_(descriptor), name_(std::move(name)), target_(std::move(target)),
          directory_(std::move(directory)) {}
    DescriptorFile(const DescriptorFile&) = delete;
    DescriptorFile& operator=(const DescriptorFile&) = delete;
    DescriptorFile(DescriptorFile&&) = delete;
    DescriptorFile& operator=(DescriptorFile&&) = delete;
    ~DescriptorFile() override { discard(); }

    void write(std::string_view text) override {
        if (!failed_ && !writeAll(descriptor_, text)) {
            failed_ = true;
            error_ = errno;
        }
    }

    [[nodiscard]] std::string failureReason() const override {
        return error_ == 0 ? std::string() : std::string(std::strerror(error_));
    }

    WriteStatus commit() override {
        if (descriptor_ < 0 || failed_ || ::fsync(descriptor_) != 0) {
            if (!failed_ && descriptor_ >= 0) {
                error_ = errno;
            }
            discard();
            return WriteStatus::CouldNotWrite;
        }
        WriteStatus status = WriteStatus::Written;
        if (form_ == Form::Unnamed) {
            status = linkUnnamed();
        }
        // After the fsync above a close can lose nothing, but a close that fails is reported
        // where the file has not taken the target's place yet.
        const bool closed = ::close(descriptor_) == 0;
        if (!closed) {
            error_ = errno;
        }
        descriptor_ = -1;
        if (form_ == Form::Named) {
            status = closed ? renameNamed() : WriteStatus::CouldNotWrite;
        }
        if (status == WriteStatus::Written && form_ != Form::InPlace) {
            syncDirectory(directory_);
        }
        if (status != WriteStatus::Written) {
            discard();
        }
        return status;
    }

  private:
    // Closes the file and, for a named one that has not taken the target's place, removes it.
    void discard() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
            descriptor_ = -1;
        }
        if (form_ == Form::Named && !removed_) {
            const InterruptionsHeld held;
            ::unlink(name_.c_str());
            forgetPending();
            removed_ = true;
        }
    }

    WriteStatus linkUnnamed() {
        const std::string self = "/proc/self/fd/" + std::to_string(descriptor_);
        const InterruptionsHeld held;
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return WriteStatus::Written;
        }
        if (errno != EEXIST) {
            error_ = errno;
            return WriteStatus::CouldNotCreate;
        }
        // linkat does not replace a name: link a hidden one, then rename it over the target,
        // with the interrupting signals held off in between.
        std::random_device seed;
        std::minstd_rand generator(seed());
        for (int attempt = 0; attempt < 64; ++attempt) {
            const std::string hidden = temporaryNameFor(target_, generator);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW) ==
                0) {
                if (::rename(hidden.c_str(), target_.c_str()) == 0) {
                    return WriteStatus::Written;
                }
                error_ = errno;
                ::unlink(hidden.c_str());
                return WriteStatus::CouldNotCreate;
            }
            if (errno != EEXIST) {
                error_ = errno;
                break;
            }
        }
        return WriteStatus::CouldNotCreate;
    }

    WriteStatus renameNamed() {
        const InterruptionsHeld held;
        if (::rename(name_.c_str(), target_.c_str()) != 0) {
            error_ = errno;
            return WriteStatus::CouldNotCreate;
        }
        forgetPending();
        removed_ = true; // the name is the target's now
        return WriteStatus::Written;
    }

    Form form_;
    int descriptor_;
    std::string name_;
    std::string target_;
    std::string directory_;
    bool failed_ = false;
    bool removed_ = false;
    int error_ = 0; // the errno of the first failure
};

#else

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

// Without the system's own calls: a hidden file beside the target, renamed over it once
// complete, and removed on SIGINT or SIGTERM before the signal takes its course.
extern "C" void removePendingAndResignal(int signalNumber) {
    if (pendingSet != 0) {
        std::remove(pendingName);
    }
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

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
            forgetPending();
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
        WriteStatus status = failed_ || !closed ? WriteStatus::CouldNotWrite : WriteStatus::Written;
        if (status == WriteStatus::Written) {
            // std::rename may not replace an existing file (it does not on Windows);
            // std::filesystem::rename does, on every platform.
            std::error_code error;
            std::filesystem::rename(name_, target_, error);
            status = error ? WriteStatus::CouldNotCreate : WriteStatus::Written;
        }
        // A failed replacement goes at once, not when it is destroyed.
        if (status != WriteStatus::Written) {
            std::remove(name_.c_str());
        }
        forgetPending();
        committed_ = true; // nothing is left to remove
        return status;
    }

  private:
    File file_;
    std::string name_;
    std::string target_;
    bool failed_ = false;
    bool committed_ = false;
};

#endif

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
    reason_.clear();
    stopped_ = false;
    const File file{std::fopen(path.c_str(), "rb")};
    if (!file) {
        reason_ = std::strerror(errno);
        return ReadStatus::CouldNotRead;
    }
    // A plain file is refused by its size before any read, or read straight into room of its size
    // and one byte more, to meet its end in the same read; reading still goes on to the end (or to
    // the first Ctrl-Z or NUL), so that a pipe, or a file that grows meanwhile, is read whole. Any
    // other file is read into room that doubles, up to the limit and no further; one more byte
    // read past the limit then says that it is too large.
    std::error_code error;
    const auto size =
        std::filesystem::is_regular_file(path, error) ? std::filesystem::file_size(path, error) : 0;
    if (!error && size > limit) {
        return ReadStatus::TooLarge;
    }
    std::size_t got = 0;
    std::string buffer(error ? std::min<std::size_t>(limit, 65536)
                             : static_cast<std::size_t>(size) + (size < limit ? 1 : 0),
                       '\0');
    const auto finish = [&](ReadStatus status) {
        buffer.resize(status == ReadStatus::Read ? got : 0);
        // Room much larger than the text (a pipe's last doubling) is given back: the text is kept
        // for the whole run.
        if (buffer.capacity() - buffer.size() > buffer.size() / 8 + 4096) {
            buffer.shrink_to_fit();
        }
        contents = std::move(buffer);
        return status;
    };
    for (;;) {
        if (got == buffer.size()) {
            if (got >= limit) {
                char past = 0;
                if (std::fread(&past, 1, 1, file.get()) == 1) {
                    // One byte past the limit; unless it ends the text, the text is too large.
                    stopped_ = past == '\0' || past == '\x1A';
                    return finish(stopped_ ? ReadStatus::Read : ReadStatus::TooLarge);
                }
                break;
            }
            // A string given exactly the room asked for, not twice what it had: the text is
            // copied over, so that no buffer ever holds more than the limit.
            std::string larger;
            larger.reserve(std::min(limit, std::max<std::size_t>(2 * got, 65536)));
            larger.assign(buffer);
            larger.resize(larger.capacity(), '\0');
            buffer.swap(larger);
        }
        const std::size_t room = buffer.size() - got;
        errno = 0;
        const std::size_t read = std::fread(buffer.data() + got, 1, room, file.get());
        const int readError = errno;
        // The text ends at the first Ctrl-Z or NUL of what was just read.
        const std::size_t end = textEnd(buffer.data() + got, read);
        if (end < read) {
            got += end;
            stopped_ = true;
            return finish(ReadStatus::Read);
        }
        got += read;
        if (read < room) {
            if (std::ferror(file.get()) != 0) {
                reason_ = std::strerror(readError != 0 ? readError : EIO);
            }
            break;
        }
    }
    return finish(std::ferror(file.get()) == 0 ? ReadStatus::Read : ReadStatus::CouldNotRead);
}

#ifdef ZENDREL_POSIX_FILES

std::unique_ptr<ReplacementFile> RealDiskInterface::createReplacement(const std::string& path) {
    using Form = DescriptorFile::Form;
    const std::filesystem::path target(path);
    const std::string directory =
        target.has_parent_path() ? target.parent_path().string() : std::string(".");
#ifdef O_TMPFILE
    // An unnamed file needs /proc to be linked in by; a file system without them says so.
    if (unnamedReplacements_ && ::access("/proc/self/fd", X_OK) == 0) {
        const int descriptor = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            return std::make_unique<DescriptorFile>(Form::Unnamed, descriptor, std::string(), path,
                                                    directory);
        }
    }
#endif
    std::random_device seed;
    std::minstd_rand generator(seed());
    removePendingOnInterruption();
    int creationError = 0;
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string name = temporaryNameFor(target, generator);
        const InterruptionsHeld held;
        // The permissions of a plainly created file.
        const int descriptor =
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (descriptor >= 0) {
            rememberPending(name);
            return std::make_unique<DescriptorFile>(Form::Named, descriptor, std::move(name), path,
                                                    directory);
        }
        creationError = errno;
        if (creationError != EEXIST) {
            break;
        }
    }
    // No new file in the directory, but the target itself may still be one the user can write.
    if (creationError == EACCES || creationError == EPERM) {
        struct stat status = {};
        if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            const int descriptor =
                ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
            if (descriptor >= 0) {
                if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
                    ::ftruncate(descriptor, 0) == 0) {
                    return std::make_unique<DescriptorFile>(Form::InPlace, descriptor, path, path,
                                                            directory);
                }
                ::close(descriptor);
            }
        }
    }
    reason_ = std::strerror(creationError != 0 ? creationError : EIO);
    return nullptr;
}

bool RealDiskInterface::isStandardInput(const std::string& path) {
    struct stat input = {};
    struct stat named = {};
    return ::fstat(STDIN_FILENO, &input) == 0 && ::stat(path.c_str(), &named) == 0 &&
           input.st_dev == named.st_dev && input.st_ino == named.st_ino;
}

#else

std::unique_ptr<ReplacementFile> RealDiskInterface::createReplacement(const std::string& path) {
    static bool installed = false;
    if (!installed) {
        installed = true;
        for (const int signalNumber : {SIGINT, SIGTERM}) {
            std::signal(signalNumber, removePendingAndResignal);
        }
    }
    std::random_device seed;
    std::minstd_rand generator(seed());
    const std::filesystem::path target(path);
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string name = temporaryNameFor(target, generator);
        if (File file = createNew(name)) {
            rememberPending(name);
            return std::make_unique<TemporaryFile>(std::move(file), std::move(name), path);
        }
        if (errno != EEXIST) {
            break;
        }
    }
    reason_ = std::strerror(errno);
    return nullptr;
}

bool RealDiskInterface::isStandardInput(const std::string& path) {
    static_cast<void>(path);
    return false;
}

#endif

} // namespace zendrel
