#include "driver/real_disk_interface.hpp"

#include "common/plain_file.hpp"
#include "common/terminal_text.hpp"
#include "common/text_end.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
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

// The longest name a directory entry may have on the file systems in use (ext4, XFS, Btrfs,
// APFS, NTFS in UTF-16 units).
constexpr std::size_t longestName = 255;

// A hidden name beside `target` for a file that is not the report yet: ".outfile.N.tmp". The
// part taken from the target's name is shortened (never inside a UTF-8 character) so that the
// whole name stays within `longestName` bytes, however long the target's name is.
std::string temporaryNameFor(const std::filesystem::path& target, std::minstd_rand& generator) {
    const std::string number = std::to_string(generator());
    std::string base = target.filename().string();
    const std::size_t added = 1 + 1 + number.size() + 4; // ".", ".", N, ".tmp"
    if (base.size() + added > longestName) {
        std::size_t keep = longestName - added;
        while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0U) == 0x80U) {
            --keep; // base[keep] continues a character: cut before the character it continues
        }
        base.resize(keep);
    }
    std::string name = ".";
    name += base;
    name += '.';
    name += number;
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

// Every signal whose default action ends the process (whether or not with a core dump). Those
// whose default is to stop the process or to do nothing are left out, and so are KILL and STOP,
// which cannot be caught; the real-time signals, which end it too, are added where they exist.
constexpr int interruptions[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
#if defined(SIGPOLL) && defined(__linux__)
    SIGPOLL, // SIGIO: it ends the process on Linux, and is ignored by default on the BSDs
#endif
};

// Calls `use` with every signal number the handlers are installed for and held off.
template <typename Use> void forEachInterruption(Use use) {
    for (const int signalNumber : interruptions) {
        use(signalNumber);
    }
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
        use(signalNumber);
    }
#endif
}

extern "C" void removePendingAndResignal(int signalNumber) {
    if (pendingSet != 0) {
        ::unlink(pendingName);
    }
    // Blocked until the handler returns, then delivered with the default action.
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

// Installs the handlers once, for each of those signals that still has its default action: one
// that is ignored (as SIGPIPE and SIGXFSZ are by the command) stays ignored, and one that has a
// handler of its own (a sanitizer's, a debugger's) keeps it.
void removePendingOnInterruption() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    forEachInterruption([](int signalNumber) {
        struct sigaction previous = {};
        if (::sigaction(signalNumber, nullptr, &previous) == 0 &&
            (previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_DFL) {
            struct sigaction action = {};
            action.sa_handler = removePendingAndResignal;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            ::sigaction(signalNumber, &action, nullptr);
        }
    });
}

// Holds off the interrupting signals for its lifetime: a name and what it stands for change
// together.
class InterruptionsHeld {
  public:
    InterruptionsHeld() {
        sigset_t held;
        sigemptyset(&held);
        forEachInterruption([&held](int signalNumber) { sigaddset(&held, signalNumber); });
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

// The report on its way to `target`, in one of four forms:
// - Unnamed: a file with no name in the target's directory, linked in under a hidden name and
//   renamed over the target once complete and on disk; until then an interruption of any kind
//   leaves nothing behind. (A target that does not exist yet is linked in directly.)
// - Named: a hidden file beside the target, renamed over it once complete and on disk, and
//   removed if a signal that can be caught ends the run before that.
// - InPlace: the target itself, emptied and written over, when the directory takes no new file
//   but the target may be written: the one form that can leave it half-written.
// - Direct: a file that is no regular file (a device, a FIFO) or is the one standard output or
//   error writes to, written as it is, where it stands: never emptied, never replaced. On a
//   terminal each control character shows as '?' (TerminalControls), so that no byte of the
//   input's names can drive it.
class DescriptorFile final : public ReplacementFile {
  public:
    enum class Form { Unnamed, Named, InPlace, Direct };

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
        if (failed_) {
            return;
        }
        if (terminal_ ? !writeAll(descriptor_, controls_.shown(text))
                      : !writeAll(descriptor_, text)) {
            failed_ = true;
            error_ = errno;
        }
    }

    // For the Direct form: whether the file is a terminal, and whether it is a regular file
    // (which is then synced; a device or FIFO has nothing to sync).
    void setDirect(bool terminal, bool syncable) {
        terminal_ = terminal;
        syncable_ = syncable;
    }

    [[nodiscard]] std::string failureReason() const override {
        return error_ == 0 ? std::string() : std::string(std::strerror(error_));
    }

    WriteStatus commit() override {
        if (terminal_ && !failed_ && !writeAll(descriptor_, controls_.finish())) {
            failed_ = true;
            error_ = errno;
        }
        const WriteStatus status =
            writtenAndSynced() ? takeTargetsPlace() : WriteStatus::CouldNotWrite;
        if (status != WriteStatus::Written) {
            discard();
        }
        return status;
    }

  private:
    // Whether every write succeeded and the file is on disk (or has nothing to sync).
    bool writtenAndSynced() {
        if (descriptor_ < 0 || failed_) {
            return false;
        }
        if (syncable_ && ::fsync(descriptor_) != 0) {
            error_ = errno;
            return false;
        }
        return true;
    }

    // Closes the file and puts it in the target's place: an unnamed one is linked in before the
    // close, a named one renamed over the target after it, and the directory of either synced;
    // a file written where it stands is in its place already.
    WriteStatus takeTargetsPlace() {
        WriteStatus status = form_ == Form::Unnamed ? linkUnnamed() : WriteStatus::Written;
        // After the fsync a close can lose nothing, but a close that fails is reported where
        // the file has not taken the target's place yet.
        const bool closed = ::close(descriptor_) == 0;
        if (!closed) {
            error_ = errno;
        }
        descriptor_ = -1;
        if (form_ == Form::Named) {
            status = closed ? renameNamed() : WriteStatus::CouldNotWrite;
        }
        if (status == WriteStatus::Written && (form_ == Form::Unnamed || form_ == Form::Named)) {
            syncDirectory(directory_);
        }
        return status;
    }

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
        return linkHiddenOverTarget(self);
    }

    // linkat does not replace a name: the file is linked in under a hidden one, which is then
    // renamed over the target, with the interrupting signals held off in between.
    WriteStatus linkHiddenOverTarget(const std::string& self) {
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
    bool terminal_ = false;
    TerminalControls controls_; // on a terminal
    bool syncable_ = true;
    int error_ = 0; // the errno of the first failure
};

// What is known of a regular file that a replacement takes the place of.
struct Earlier {
    bool exists = false;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};

// The mode a new file is created with: the earlier file's owner bits alone (so that it is never
// more open than the earlier one, even for a moment), or a plainly created file's.
mode_t creationMode(const Earlier& earlier) {
    return earlier.exists ? (earlier.mode & S_IRWXU) : 0666;
}

// Gives the new file `descriptor` the earlier file's permission bits and, for a run as root, its
// owner and group, before it takes the earlier one's place. Another user keeps the group when
// the system lets it; where the group cannot be kept, the group's bits are dropped, so that no
// other group gets what the earlier one had. A file system that keeps no modes or owners leaves
// the new file with its owner bits.
void keepModeAndOwner(int descriptor, const Earlier& earlier) {
    if (!earlier.exists) {
        return;
    }
    mode_t mode = earlier.mode & (S_IRWXU | S_IRWXG | S_IRWXO);
    struct stat made = {};
    if (::geteuid() == 0) {
        static_cast<void>(::fchown(descriptor, earlier.owner, earlier.group));
    } else if (::fstat(descriptor, &made) == 0 && made.st_gid != earlier.group) {
        static_cast<void>(::fchown(descriptor, static_cast<uid_t>(-1), earlier.group));
    }
    if (::fstat(descriptor, &made) == 0 && made.st_gid != earlier.group) {
        mode &= ~static_cast<mode_t>(S_IRWXG);
    }
    static_cast<void>(::fchmod(descriptor, mode));
}

// The descriptor of standard output or error when it is open for writing on the very file
// `named` describes, or -1.
int standardStreamFor(const struct stat& named) {
    for (const int descriptor : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat stream = {};
        const int flags = ::fcntl(descriptor, F_GETFL);
        if (flags != -1 && (flags & O_ACCMODE) != O_RDONLY && ::fstat(descriptor, &stream) == 0 &&
            stream.st_dev == named.st_dev && stream.st_ino == named.st_ino) {
            return descriptor;
        }
    }
    return -1;
}

// The target of the symbolic link `name`, which lstat gave `size` bytes (0 when it does not
// tell), into `link`: 0, or the errno of the failure.
int readLink(const std::string& name, off_t size, std::string& link) {
    link.assign(size > 0 ? static_cast<std::size_t>(size) + 1 : 256, '\0');
    for (;;) {
        const ssize_t length = ::readlink(name.c_str(), link.data(), link.size());
        if (length < 0) {
            return errno;
        }
        if (static_cast<std::size_t>(length) < link.size()) {
            link.resize(static_cast<std::size_t>(length));
            return 0;
        }
        link.resize(link.size() * 2); // the link grew, or its size was not told
    }
}

// Follows `path` through symbolic links, a link's relative target taken from the link's own
// directory, to the name of the file it finally stands for: that name, or one that names nothing
// yet (a dangling link's target, which the report then creates). 0, or the errno of the failure
// (ELOOP for a loop or a chain longer than the system follows).
int resolveLinks(const std::string& path, std::string& resolved) {
    constexpr int mostLinks = 40; // as Linux follows in one path
    resolved = path;
    for (int followed = 0;; ++followed) {
        struct stat status = {};
        if (::lstat(resolved.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return 0; // the name stands for itself, or for nothing yet
        }
        if (followed == mostLinks) {
            return ELOOP;
        }
        std::string link;
        if (const int error = readLink(resolved, status.st_size, link); error != 0) {
            return error;
        }
        const std::filesystem::path from(resolved);
        resolved = link.empty() || link[0] == '/' || !from.has_parent_path()
                       ? link
                       : (from.parent_path() / link).string();
    }
}

// The file standard output or error writes to, or a file that is no regular file (a device, a
// FIFO, a socket), opened to be written where it stands. nullptr with `error` 0 when `path` is
// none of them (nothing of that name, a directory, a regular file, or one that became a regular
// file meanwhile), which is then replaced; nullptr with the errno in `error` when it cannot be
// opened. A FIFO that nobody reads fails at once (ENXIO) instead of waiting for a reader.
std::unique_ptr<DescriptorFile> openWhereItStands(const std::string& path, int& error) {
    struct stat named = {};
    if (::stat(path.c_str(), &named) != 0 || S_ISDIR(named.st_mode)) {
        return nullptr;
    }
    const int stream = standardStreamFor(named);
    if (stream < 0 && S_ISREG(named.st_mode)) {
        return nullptr;
    }
    const int descriptor = stream >= 0
                               ? ::fcntl(stream, F_DUPFD_CLOEXEC, 0)
                               : ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat opened = {};
    if (descriptor < 0 || ::fstat(descriptor, &opened) != 0) {
        error = errno;
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        return nullptr;
    }
    if (stream < 0 && S_ISREG(opened.st_mode)) {
        ::close(descriptor); // it became a regular file meanwhile: replaced as one
        return nullptr;
    }
    if (stream < 0) {
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    }
    auto file = std::make_unique<DescriptorFile>(DescriptorFile::Form::Direct, descriptor, path,
                                                 path, std::string());
    file->setDirect(::isatty(descriptor) == 1, S_ISREG(opened.st_mode));
    return file;
}

// Where a replacement goes: the file it takes the place of (its links resolved), that file's
// directory, and what is known of the earlier file.
struct ReplacementPlace {
    std::string target;
    std::string directory;
    Earlier earlier;
};

ReplacementPlace placeOf(std::string resolved) {
    ReplacementPlace place;
    const std::filesystem::path target(resolved);
    place.directory = target.has_parent_path() ? target.parent_path().string() : std::string(".");
    if (struct stat status = {};
        ::lstat(resolved.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        place.earlier = {true, status.st_mode, status.st_uid, status.st_gid};
    }
    place.target = std::move(resolved);
    return place;
}

#ifdef O_TMPFILE
// A file with no name in the target's directory, or nullptr where none can be made. It needs
// /proc to be linked in by; a system or file system without them says so.
std::unique_ptr<DescriptorFile> createUnnamed(const ReplacementPlace& place) {
    if (::access("/proc/self/fd", X_OK) != 0) {
        return nullptr;
    }
    const int descriptor = ::open(place.directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                                  creationMode(place.earlier));
    if (descriptor < 0) {
        return nullptr;
    }
    keepModeAndOwner(descriptor, place.earlier);
    return std::make_unique<DescriptorFile>(DescriptorFile::Form::Unnamed, descriptor,
                                            std::string(), place.target, place.directory);
}
#endif

// A hidden new file beside the target, its name left for the handlers of the interrupting
// signals to remove; nullptr, with the errno of the last attempt in `error`, when none can be
// made.
std::unique_ptr<DescriptorFile> createNamed(const ReplacementPlace& place, int& error) {
    std::random_device seed;
    std::minstd_rand generator(seed());
    removePendingOnInterruption();
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string name = temporaryNameFor(place.target, generator);
        const InterruptionsHeld held;
        const int descriptor =
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                   creationMode(place.earlier));
        if (descriptor >= 0) {
            rememberPending(name);
            keepModeAndOwner(descriptor, place.earlier);
            return std::make_unique<DescriptorFile>(DescriptorFile::Form::Named, descriptor,
                                                    std::move(name), place.target, place.directory);
        }
        error = errno;
        if (error != EEXIST) {
            break;
        }
    }
    return nullptr;
}

// The target itself, emptied to be written over, for a directory that takes no new file: when
// the target is a regular file the user may write; else nullptr.
std::unique_ptr<DescriptorFile> openInPlace(const ReplacementPlace& place) {
    struct stat status = {};
    if (::lstat(place.target.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return nullptr;
    }
    const int descriptor =
        ::open(place.target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0) {
        return nullptr;
    }
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
        ::ftruncate(descriptor, 0) == 0) {
        return std::make_unique<DescriptorFile>(DescriptorFile::Form::InPlace, descriptor,
                                                place.target, place.target, place.directory);
    }
    ::close(descriptor);
    return nullptr;
}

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
// complete, and removed before the signal takes its course on each signal the C library
// delivers that ends the process (SIGINT, SIGTERM, SIGABRT and, on Windows, SIGBREAK), or a
// file that is no regular file (a device such as NUL) written where it stands.
extern "C" void removePendingAndResignal(int signalNumber) {
    if (pendingSet != 0) {
        std::remove(pendingName);
    }
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

class TemporaryFile final : public ReplacementFile {
  public:
    // An empty `name`: `file` is the target itself, written where it stands.
    TemporaryFile(File file, std::string name, std::string target)
        : file_(std::move(file)), name_(std::move(name)), target_(std::move(target)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    TemporaryFile(TemporaryFile&&) = delete;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    ~TemporaryFile() override {
        if (!committed_ && !name_.empty()) {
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
        if (name_.empty()) {
            committed_ = true;
            return status;
        }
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

// Installs the handlers once.
void removePendingOnInterruption() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    for (const int signalNumber : {SIGINT, SIGTERM, SIGABRT}) {
        std::signal(signalNumber, removePendingAndResignal);
    }
#ifdef SIGBREAK
    std::signal(SIGBREAK, removePendingAndResignal);
#endif
}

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
        return std::make_unique<TemporaryFile>(std::move(file), std::string(), path);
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

// A hidden new file beside `target`, with the earlier file's permissions, its name left for the
// signal handlers to remove; nullptr, with the errno of the last attempt in `error`, when none
// can be made.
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
            rememberPending(name);
            if (earlier != fs::perms::unknown) {
                fs::permissions(name, earlier, statusError);
            }
            return std::make_unique<TemporaryFile>(std::move(file), std::move(name),
                                                   target.string());
        }
        if (errno != EEXIST) {
            break;
        }
    }
    error = errno;
    return nullptr;
}

#endif

// The room a read of `path` starts with, or nullopt for a plain file larger than `limit`, which
// is refused by its size before any read. A plain file's room is its size and one byte more, to
// meet its end in the same read; any other file's grows as it fills (`growRoom`).
std::optional<std::size_t> initialRoom(const std::string& path, std::size_t limit) {
    std::error_code error;
    const auto size =
        std::filesystem::is_regular_file(path, error) ? std::filesystem::file_size(path, error) : 0;
    if (error) {
        return std::min<std::size_t>(limit, 65536);
    }
    if (size > limit) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(size) + (size < limit ? 1 : 0);
}

// Doubles the room of `buffer`, which `got` bytes fill, within `limit`: a string given exactly
// the room asked for, not twice what it had, the text copied over, so that no buffer ever holds
// more than the limit.
void growRoom(std::string& buffer, std::size_t got, std::size_t limit) {
    std::string larger;
    larger.reserve(std::min(limit, std::max<std::size_t>(2 * got, 65536)));
    larger.assign(buffer);
    larger.resize(larger.capacity(), '\0');
    buffer.swap(larger);
}

// What a plain file holds from the stop that ends its text, `read` (the stop and the bytes read
// with it), and the `unread` bytes after them, which are read on in small pieces: looked at, not
// kept.
DroppedText droppedAfterStop(std::string_view read, std::FILE* file, std::uint64_t unread) {
    DroppedText dropped = droppedFrom(read);
    char piece[4096];
    while (unread > 0 && !dropped.text) {
        const std::size_t got = std::fread(
            piece, 1, static_cast<std::size_t>(std::min<std::uint64_t>(unread, sizeof piece)),
            file);
        if (got == 0) {
            break;
        }
        dropped.bytes += got;
        dropped.text = holdsText(std::string_view(piece, got));
        unread -= got;
    }
    dropped.bytes += unread;
    return dropped;
}

// What reading a file's text came to: how it ended, how many bytes of the room were read (the
// text, and the Ctrl-Z or NUL that ended it, if one did), and the errno of a failed read (0 when
// none is known).
struct TextRead {
    ReadStatus status;
    std::size_t length;
    int error;
    DroppedText dropped; // what a plain file holds after the stop, if one ended it
};

// Reads `file` into `buffer` up to its end or up to and with its first Ctrl-Z or NUL, the room
// growing as it fills (so that a pipe, or a file that grows meanwhile, is read whole) up to `limit`
// and no further; one more byte read past the limit then says whether the text is too large.
TextRead readText(std::FILE* file, std::string& buffer, std::size_t limit,
                  std::uint64_t plainSize) {
    std::size_t got = 0;
    for (;;) {
        if (got == buffer.size()) {
            if (got >= limit) {
                char past = 0;
                if (std::fread(&past, 1, 1, file) == 1) {
                    // One byte past the limit; unless it ends the text, the text is too large.
                    if (!endsText(past)) {
                        return {ReadStatus::TooLarge, got, 0, {}};
                    }
                    buffer.push_back(past);
                    return {ReadStatus::Read, got + 1, 0,
                            plainSize > got + 1 ? droppedAfterStop(std::string_view(&past, 1), file,
                                                                   plainSize - (got + 1))
                                                : droppedFrom(std::string_view(&past, 1))};
                }
                return {std::ferror(file) == 0 ? ReadStatus::Read : ReadStatus::CouldNotRead,
                        got,
                        0,
                        {}};
            }
            growRoom(buffer, got, limit);
        }
        const std::size_t room = buffer.size() - got;
        errno = 0;
        const std::size_t read = std::fread(buffer.data() + got, 1, room, file);
        const int readError = errno;
        // The text ends at the first Ctrl-Z or NUL of what was just read.
        const std::size_t end = textLength(std::string_view(buffer.data() + got, read));
        if (end < read) {
            const std::uint64_t after =
                std::max<std::uint64_t>(plainSize, got + read) - (got + read);
            return {ReadStatus::Read, got + end + 1, 0,
                    plainSize > 0
                        ? droppedAfterStop(std::string_view(buffer.data() + got + end, read - end),
                                           file, after)
                        : DroppedText{}};
        }
        got += read;
        if (read < room) {
            if (std::ferror(file) != 0) {
                return {ReadStatus::CouldNotRead, got, readError != 0 ? readError : EIO, {}};
            }
            return {ReadStatus::Read, got, 0, {}};
        }
    }
}

// The first `length` bytes of `buffer`, kept for the whole run: room much larger than the text
// (a pipe's last doubling) is given back.
std::string keptText(std::string buffer, std::size_t length) {
    buffer.resize(length);
    if (buffer.capacity() - buffer.size() > buffer.size() / 8 + 4096) {
        buffer.shrink_to_fit();
    }
    return buffer;
}

} // namespace

ReadResult RealDiskInterface::readFile(const std::string& path, std::size_t limit) {
    const File file{std::fopen(path.c_str(), "rb")};
    if (!file) {
        return {ReadStatus::CouldNotRead, {}, {}, std::strerror(errno)};
    }
    const std::optional<std::size_t> room = initialRoom(path, limit);
    if (!room) {
        return {ReadStatus::TooLarge, {}, {}, {}};
    }
    std::string buffer(*room, '\0');
    std::error_code error;
    const std::uint64_t plainSize =
        std::filesystem::is_regular_file(path, error) ? std::filesystem::file_size(path, error) : 0;
    const TextRead read = readText(file.get(), buffer, limit, error ? 0 : plainSize);
    return {read.status,
            keptText(std::move(buffer), read.status == ReadStatus::Read ? read.length : 0),
            read.dropped, read.error != 0 ? std::strerror(read.error) : ""};
}

#ifdef ZENDREL_POSIX_FILES

std::unique_ptr<ReplacementFile> RealDiskInterface::createReplacement(const std::string& path) {
    reason_.clear();
    const auto failWith = [this](int error) {
        reason_ = std::strerror(error);
        return nullptr;
    };
    int error = 0;
    if (auto direct = openWhereItStands(path, error)) {
        return direct;
    }
    if (error != 0) {
        return failWith(error);
    }
    // A symbolic link stays a link: the file it finally names is replaced, in its own directory.
    std::string resolved;
    error = resolveLinks(path, resolved);
    if (error != 0) {
        return failWith(error);
    }
    const ReplacementPlace place = placeOf(std::move(resolved));
#ifdef O_TMPFILE
    if (unnamedReplacements_) {
        if (auto unnamed = createUnnamed(place)) {
            return unnamed;
        }
    }
#endif
    if (auto named = createNamed(place, error)) {
        return named;
    }
    // No new file in the directory, but the target itself may still be one the user can write.
    if (error == EACCES || error == EPERM) {
        if (auto inPlace = openInPlace(place)) {
            return inPlace;
        }
    }
    return failWith(error != 0 ? error : EIO);
}

bool RealDiskInterface::isSameFile(const std::string& first, const std::string& second) {
    struct stat one = {};
    struct stat other = {};
    return ::stat(first.c_str(), &one) == 0 && ::stat(second.c_str(), &other) == 0 &&
           one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

bool RealDiskInterface::isStandardInput(const std::string& path) {
    struct stat input = {};
    struct stat named = {};
    return ::fstat(STDIN_FILENO, &input) == 0 && ::stat(path.c_str(), &named) == 0 &&
           input.st_dev == named.st_dev && input.st_ino == named.st_ino;
}

#else

std::unique_ptr<ReplacementFile> RealDiskInterface::createReplacement(const std::string& path) {
    reason_.clear();
    const auto failWith = [this](int error) {
        reason_ = std::strerror(error);
        return nullptr;
    };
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

bool RealDiskInterface::isSameFile(const std::string& first, const std::string& second) {
    std::error_code error;
    return std::filesystem::equivalent(first, second, error) && !error;
}

bool RealDiskInterface::isStandardInput(const std::string& path) {
    static_cast<void>(path);
    return false;
}

#endif

} // namespace zendrel
