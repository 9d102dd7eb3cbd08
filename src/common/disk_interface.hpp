// Every access the loader makes to files goes through this interface: the driver passes the real
// file system (driver/real_disk_interface); the page, the tests and the fuzzer a disk held in
// memory (driver/memory_disk). Nothing else in the loader opens, reads or writes a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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
// piece, then committed. Until then (and after any failure) a file of that name stays as it was;
// a replacement destroyed without a commit leaves nothing behind.
class ReplacementFile {
  public:
    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ReplacementFile(ReplacementFile&&) = delete;
    ReplacementFile& operator=(ReplacementFile&&) = delete;
    virtual ~ReplacementFile() = default;

    // Appends `text`. A failure is kept for commit to report; later writes then do nothing.
    virtual void write(std::string_view text) = 0;
    // Closes the file and puts it in the place of the one it replaces.
    virtual WriteStatus commit() = 0;
    // Why the last write or the commit failed, as the system puts it ("No space left on
    // device"); empty when it does not say.
    [[nodiscard]] virtual std::string failureReason() const { return {}; }
};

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

    // A new, empty file that will replace the file `path` when committed; nullptr when it
    // cannot be created. (A real disk writes a device, a FIFO or standard output in place
    // instead, and replaces the file that a symbolic link finally names.)
    virtual std::unique_ptr<ReplacementFile> createReplacement(const std::string& path) = 0;

    // Why the last createReplacement failed, as the system puts it ("No such file or directory",
    // "Is a directory", "Permission denied"); empty when it does not say.
    [[nodiscard]] virtual std::string failureReason() const { return {}; }

    // Whether `first` and `second` name the very same file: on a real disk the same device and
    // file number, through any link or spelling (a hard link, a symbolic link, "./x",
    // "dir/../x"). A name that names no file is the same as none.
    virtual bool isSameFile(const std::string& first, const std::string& second) = 0;

    // Whether `path` names the very file that standard input reads (so that reading it would take
    // what the start-address prompt reads, or the other way round). No disk but the real one has
    // a standard input.
    virtual bool isStandardInput(const std::string& path) {
        static_cast<void>(path);
        return false;
    }
};

} // namespace zendrel
