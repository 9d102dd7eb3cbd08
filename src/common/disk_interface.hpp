// Every access the loader makes to files goes through this interface: the driver passes the real
// file system (driver/real_disk_interface); the page, the tests and the fuzzer a disk held in
// memory (common/memory_disk). Nothing else in the loader opens, reads or writes a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace zendrel {

enum class ReadStatus {
    Read,         // the file's text was read
    CouldNotRead, // the file could not be opened or read
    TooLarge,     // the text holds more bytes than allowed
};

// What a file held after the Ctrl-Z or NUL that ended its text, in a file whose end is known (a
// plain file; a pipe or a device is not read on): which of the two it was, how many bytes follow
// it, and whether any of them is more than such stops, blanks and line ends (a file padded to its
// block with Ctrl-Z is no slip). Nothing, when no stop ended the text.
struct DroppedText {
    char stop = '\0';
    std::uint64_t bytes = 0;
    bool text = false;
};

// What a read of a file gives.
struct ReadResult {
    ReadStatus status = ReadStatus::CouldNotRead;
    std::string contents; // Read: the file's text; otherwise empty
    DroppedText dropped;  // Read: what was left after the text
    // CouldNotRead: why, as the system puts it ("No such file or directory", "Is a directory",
    // "Permission denied"); empty when it does not say.
    std::string reason;
    // CouldNotRead: whether no file has this name (the reason then says so in the system's words).
    bool missing = false;
};

enum class WriteStatus {
    Written,        // the file now holds exactly what was written
    CouldNotCreate, // no new file could be made, or it could not take the old one's place
    CouldNotWrite,  // the new file could not be written or closed
};

// A new file that takes the place of an existing one only when it is complete: written piece by
// piece, finished (every byte on disk and every failure seen), then put in place. Until then (and
// after any failure) a file of that name stays as it was; a replacement destroyed before it is
// placed leaves nothing behind.
class ReplacementFile {
  public:
    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ReplacementFile(ReplacementFile&&) = delete;
    ReplacementFile& operator=(ReplacementFile&&) = delete;
    virtual ~ReplacementFile() = default;

    // Appends `text`. A failure is kept for finish to report; later writes then do nothing.
    virtual void write(std::string_view text) = 0;
    // Completes the file without putting it in place: written, flushed and on disk, every
    // failure of the file seen (CouldNotWrite, or CouldNotCreate where the file could not be
    // made ready to take the place). A file that fails here is discarded.
    virtual WriteStatus finish() { return WriteStatus::Written; }
    // Puts the finished file in the place of the one it replaces: a rename, or nothing for a
    // file written where it stands.
    virtual WriteStatus place() = 0;
    // Makes the placing survive a power cut (the directory synced); nothing here can undo it.
    virtual void settle() {}
    // Whether the file is written where it stands (a device, a FIFO, standard output, a file
    // rewritten in place): what is written to it cannot be undone, so a run writes it only once
    // every file it replaces is finished.
    [[nodiscard]] virtual bool writtenWhereItStands() const { return false; }
    // finish, place and settle, for a file written alone.
    WriteStatus commit() {
        WriteStatus status = finish();
        if (status == WriteStatus::Written) {
            status = place();
        }
        if (status == WriteStatus::Written) {
            settle();
        }
        return status;
    }
    // Why the last write, finish or place failed, as the system puts it ("No space left on
    // device"); empty when it does not say.
    [[nodiscard]] virtual std::string failureReason() const { return {}; }
};

// What a file name stands for, taken once, to tell whether two names are one file: a file that
// exists by its device and file number where the disk numbers its files (else by its resolved
// name), and a name that names no file yet by where it would be made: its symbolic links
// followed, the folder part that exists resolved, `.` and `..` taken out. So `x.obj`, `./x.obj`,
// `sub/../x.obj` and a dangling link to `x.obj` all stand for the one file a run would make.
struct FileIdentity {
    bool exists = false;   // the name names a file now
    bool numbered = false; // it exists and `device` and `number` tell it
    std::uint64_t device = 0;
    std::uint64_t number = 0;
    std::string path; // the name resolved as far as the disk can
    // A device that discards whatever is written to it (the null device): it may take any number
    // of outputs, and writing it replaces no file.
    bool discards = false;
};

// Whether two identities are of one file (the same file now, or the same file to be made).
inline bool isSameIdentity(const FileIdentity& first, const FileIdentity& second) {
    if (first.exists != second.exists) {
        return false;
    }
    if (first.numbered && second.numbered) {
        return first.device == second.device && first.number == second.number;
    }
    return first.path == second.path;
}

class DiskInterface {
  public:
    DiskInterface() = default;
    DiskInterface(const DiskInterface&) = delete;
    DiskInterface& operator=(const DiskInterface&) = delete;
    DiskInterface(DiskInterface&&) = delete;
    DiskInterface& operator=(DiskInterface&&) = delete;
    virtual ~DiskInterface() = default;

    // Reads the text of the file `path`: its bytes exactly as stored, from the start up to and
    // with its first Ctrl-Z or NUL, which ends the text, or to its end when it holds neither (so
    // a pipe reads like a plain file, and /dev/zero gives one NUL), and what the file held after
    // that stop. Nothing past the first Ctrl-Z or NUL is kept. TooLarge as soon as the text is
    // known to hold more than `limit` bytes: a plain file larger than `limit` before anything is
    // read from it, any other file once it has given more.
    virtual ReadResult readFile(const std::string& path, std::size_t limit) = 0;

    // Reads the file `path` whole, every byte as stored (no Ctrl-Z or NUL ends it): what an input
    // device of the run reads. TooLarge once it holds more than `limit` bytes. A disk without
    // such files reads none.
    virtual ReadResult readBytes(const std::string& path, std::size_t limit) {
        static_cast<void>(path);
        static_cast<void>(limit);
        return {};
    }

    // A new, empty file that will replace the file `path` when committed; nullptr when it
    // cannot be created. (A real disk writes a device, a FIFO or standard output in place
    // instead, and replaces the file that a symbolic link finally names.)
    virtual std::unique_ptr<ReplacementFile> createReplacement(const std::string& path) = 0;

    // Why the last createReplacement failed, as the system puts it ("No such file or directory",
    // "Is a directory", "Permission denied"); empty when it does not say.
    [[nodiscard]] virtual std::string failureReason() const { return {}; }

    // Puts every finished file of `files` in its place as one step, in order: each placed, then
    // each settled. A real disk holds off the signals that would end the run meanwhile, so that
    // the run leaves every file placed or none. The number placed: files.size(), or the index of
    // the first that could not be (the ones before it are in place; the system's reason is that
    // file's failureReason).
    virtual std::size_t placeTogether(std::span<ReplacementFile* const> files) {
        return placeEach(files);
    }

    // What `path` stands for (see FileIdentity). A disk that knows no folders takes each name as
    // it is: one name, one file.
    virtual FileIdentity identityOf(const std::string& path) {
        FileIdentity identity;
        identity.path = path;
        return identity;
    }

    // Whether `path` names a file that is no folder, so that a library looked for in several
    // places (objfile/library_path) is taken from the first that holds it; whether it can be
    // read is its read's to tell. By default, whether the name stands for an existing file.
    virtual bool namesFile(const std::string& path) { return identityOf(path).exists; }

    // Whether `path` names the very file that standard output writes to (so that a file written
    // there would be mixed with the console's lines). No disk but the real one has one.
    virtual bool isStandardOutput(const std::string& path) {
        static_cast<void>(path);
        return false;
    }

    // Whether `path` names the very file that standard input reads (so that reading it would take
    // what the start-address prompt reads, or the other way round). No disk but the real one has
    // a standard input.
    virtual bool isStandardInput(const std::string& path) {
        static_cast<void>(path);
        return false;
    }

  protected:
    // placeTogether's steps, for a disk to run with whatever it holds around them.
    static std::size_t placeEach(std::span<ReplacementFile* const> files) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (files[i]->place() != WriteStatus::Written) {
                for (std::size_t j = 0; j < i; ++j) {
                    files[j]->settle();
                }
                return i;
            }
        }
        for (ReplacementFile* file : files) {
            file->settle();
        }
        return files.size();
    }
};

} // namespace zendrel
