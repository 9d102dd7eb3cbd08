// The real disk's replacement of a file with POSIX calls: the new file made beside the one it
// replaces (without a name until it is finished, where Linux can, or under a hidden one), written,
// synced, renamed over the target and the directory synced; or a file written where it stands.
#include "driver/real_disk_interface.hpp"

#include "common/terminal_text.hpp"
#include "driver/real_disk_interface_cleanup.hpp"

#ifdef ZENDREL_POSIX_FILES

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zendrel {

namespace {

using real_disk::forgetPending;
using real_disk::InterruptionsHeld;
using real_disk::rememberPending;
using real_disk::removePendingOnInterruption;
using real_disk::temporaryNameFor;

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
// - Unnamed: a file with no name in the target's directory until it is finished, then linked in
//   under a hidden name, which is renamed over the target when the file is placed; until it is
//   finished an interruption of any kind leaves nothing behind.
// - Named: a hidden file beside the target from the start, renamed over it when placed, and
//   removed if a signal that can be caught ends the run before that.
// - InPlace: the target itself, emptied when the first text is written (or it is finished
//   empty) and written over, when the directory takes no new file but the target may be
//   written: the one form that can leave it half-written, which its failure says.
// - Direct: a file that is no regular file (a device, a FIFO) or is the one standard output or
//   error writes to, written as it is, where it stands: never emptied, never replaced. On a
//   terminal each control character shows as '?' (TerminalControls), so that no byte of the
//   input's names can drive it.
class DescriptorFile final : public ReplacementFile {
  public:
    enum class Form { Unnamed, Named, InPlace, Direct };

    // `name` is the hidden name of a Named file, taking the table's `slot`.
    DescriptorFile(Form form, int descriptor, std::string name, int slot, std::string target,
                   std::string directory)
        : form_(form), descriptor_(descriptor), name_(std::move(name)), slot_(slot),
          target_(std::move(target)), directory_(std::move(directory)) {}
    DescriptorFile(const DescriptorFile&) = delete;
    DescriptorFile& operator=(const DescriptorFile&) = delete;
    DescriptorFile(DescriptorFile&&) = delete;
    DescriptorFile& operator=(DescriptorFile&&) = delete;
    ~DescriptorFile() override { discard(); }

    void write(std::string_view text) override {
        if (failed_ || descriptor_ < 0 || text.empty() || !emptied()) {
            return;
        }
        if (terminal_ ? !writeAll(descriptor_, controls_.shown(text))
                      : !writeAll(descriptor_, text)) {
            fail(errno);
        }
    }

    // For the Direct form: whether the file is a terminal, and whether it is a regular file
    // (which is then synced; a device or FIFO has nothing to sync).
    void setDirect(bool terminal, bool syncable) {
        terminal_ = terminal;
        syncable_ = syncable;
    }

    [[nodiscard]] bool writtenWhereItStands() const override {
        return form_ == Form::InPlace || form_ == Form::Direct;
    }

    [[nodiscard]] std::string failureReason() const override {
        std::string reason = error_ == 0 ? std::string() : std::string(std::strerror(error_));
        if (form_ == Form::InPlace && truncated_) {
            reason += " (written in place, as its folder takes no new file: the earlier file is "
                      "lost)";
        }
        return reason;
    }

    WriteStatus finish() override {
        if (finished_) {
            return WriteStatus::Written;
        }
        // What a terminal was held back of a character cut between two writes.
        if (terminal_ && !failed_ && descriptor_ >= 0 &&
            !writeAll(descriptor_, controls_.finish())) {
            fail(errno);
        }
        const WriteStatus status =
            emptied() && writtenAndSynced() ? readyToPlace() : WriteStatus::CouldNotWrite;
        if (status != WriteStatus::Written) {
            discard();
            return status;
        }
        finished_ = true;
        return status;
    }

    WriteStatus place() override {
        if (!finished_) {
            return WriteStatus::CouldNotWrite;
        }
        if (form_ == Form::InPlace || form_ == Form::Direct || placed_) {
            return WriteStatus::Written;
        }
        const InterruptionsHeld held;
        if (::rename(name_.c_str(), target_.c_str()) != 0) {
            error_ = errno;
            discard();
            return WriteStatus::CouldNotCreate;
        }
        forgetPending(slot_);
        slot_ = -1;
        placed_ = true; // the name is the target's now
        return WriteStatus::Written;
    }

    void settle() override {
        if (placed_ && !settled_) {
            syncDirectory(directory_);
            settled_ = true;
        }
    }

  private:
    void fail(int error) {
        failed_ = true;
        error_ = error;
    }

    // Whether the target of an InPlace file is emptied (done before its first text, not when it
    // is opened, so that a run that fails before it writes this file leaves it whole); any other
    // form has nothing to empty.
    bool emptied() {
        if (form_ != Form::InPlace || truncated_ || failed_) {
            return !failed_;
        }
        truncated_ = true;
        if (::ftruncate(descriptor_, 0) != 0) {
            fail(errno);
            return false;
        }
        return true;
    }

    // Whether every write succeeded and the file is on disk (or has nothing to sync).
    bool writtenAndSynced() {
        if (descriptor_ < 0 || failed_) {
            return false;
        }
        if (syncable_ && ::fsync(descriptor_) != 0) {
            fail(errno);
            return false;
        }
        return true;
    }

    // After the sync: an unnamed file is linked in under a hidden name, and the file is closed
    // (after the fsync a close can lose nothing, but one that fails is reported all the same).
    WriteStatus readyToPlace() {
        const WriteStatus status = form_ == Form::Unnamed ? linkUnnamed() : WriteStatus::Written;
        const bool closed = ::close(descriptor_) == 0;
        if (!closed && status == WriteStatus::Written) {
            error_ = errno;
        }
        descriptor_ = -1;
        return closed ? status : WriteStatus::CouldNotWrite;
    }

    // Closes the file and removes a hidden name that has not taken the target's place.
    void discard() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
            descriptor_ = -1;
        }
        if (!name_.empty() && !placed_ && !removed_) {
            const InterruptionsHeld held;
            ::unlink(name_.c_str());
            forgetPending(slot_);
            slot_ = -1;
            removed_ = true;
        }
    }

    // linkat does not replace a name: the finished file is linked in under a hidden one, entered
    // in the table of pending names with the interruptions held, and renamed over the target
    // when placed.
    WriteStatus linkUnnamed() {
        const std::string self = "/proc/self/fd/" + std::to_string(descriptor_);
        std::random_device seed;
        std::minstd_rand generator(seed());
        for (int attempt = 0; attempt < 64; ++attempt) {
            std::string hidden = temporaryNameFor(target_, generator);
            const InterruptionsHeld held;
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW) ==
                0) {
                slot_ = rememberPending(hidden);
                if (slot_ < 0) {
                    ::unlink(hidden.c_str());
                    error_ = ENAMETOOLONG;
                    return WriteStatus::CouldNotCreate;
                }
                name_ = std::move(hidden);
                return WriteStatus::Written;
            }
            if (errno != EEXIST) {
                break;
            }
        }
        error_ = errno;
        return WriteStatus::CouldNotCreate;
    }

    Form form_;
    int descriptor_;
    std::string name_; // the hidden name, once there is one
    int slot_;         // its place in the table of pending names, or -1
    std::string target_;
    std::string directory_;
    bool failed_ = false;
    bool truncated_ = false;
    bool finished_ = false;
    bool placed_ = false;
    bool settled_ = false;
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
    // What fchown kept is read back by the fstat below, so its result is not needed (the hardened
    // C library marks it to be used: it is taken, and let go).
    if (::geteuid() == 0) {
        [[maybe_unused]] const int owned = ::fchown(descriptor, earlier.owner, earlier.group);
    } else if (::fstat(descriptor, &made) == 0 && made.st_gid != earlier.group) {
        [[maybe_unused]] const int grouped =
            ::fchown(descriptor, static_cast<uid_t>(-1), earlier.group);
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
    auto file = std::make_unique<DescriptorFile>(DescriptorFile::Form::Direct, descriptor,
                                                 std::string(), -1, path, std::string());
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
    removePendingOnInterruption(); // for the hidden name it takes once it is finished
    const int descriptor = ::open(place.directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                                  creationMode(place.earlier));
    if (descriptor < 0) {
        return nullptr;
    }
    keepModeAndOwner(descriptor, place.earlier);
    return std::make_unique<DescriptorFile>(DescriptorFile::Form::Unnamed, descriptor,
                                            std::string(), -1, place.target, place.directory);
}
#endif

// A hidden new file beside the target, its name entered in the table of pending names for the
// handlers of the interrupting signals to remove; nullptr, with the errno of the last attempt in
// `error`, when none can be made (ENAMETOOLONG for a name the table cannot hold).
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
            const int slot = rememberPending(name);
            if (slot < 0) {
                ::close(descriptor);
                ::unlink(name.c_str());
                error = ENAMETOOLONG;
                break;
            }
            keepModeAndOwner(descriptor, place.earlier);
            return std::make_unique<DescriptorFile>(DescriptorFile::Form::Named, descriptor,
                                                    std::move(name), slot, place.target,
                                                    place.directory);
        }
        error = errno;
        if (error != EEXIST) {
            break;
        }
    }
    return nullptr;
}

// The target itself, to be emptied and written over, for a directory that takes no new file: when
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
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
        return std::make_unique<DescriptorFile>(DescriptorFile::Form::InPlace, descriptor,
                                                std::string(), -1, place.target, place.directory);
    }
    ::close(descriptor);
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

} // namespace zendrel

#endif
