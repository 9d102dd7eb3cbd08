// The real file system behind DiskInterface: the one place where the loader opens, reads, writes
// and renames files (real_disk_interface*.cpp: reading, the replacement with POSIX calls, the
// portable replacement, and the clean-up of hidden names on signals).
#pragma once

#include <span>
#include <string>

#include "common/disk_interface.hpp"

namespace zendrel {

class RealDiskInterface final : public DiskInterface {
  public:
    RealDiskInterface() = default;
    // With `unnamedReplacements` false, every replacement is a named temporary file, as on a
    // system or file system without unnamed files (for the tests of that path).
    explicit RealDiskInterface(bool unnamedReplacements)
        : unnamedReplacements_(unnamedReplacements) {}

    ReadResult readFile(const std::string& path, std::size_t limit) override;
    // Every byte of the file, read in blocks until its end (a pipe or a device too), refused as
    // soon as it has given more than `limit`.
    ReadResult readBytes(const std::string& path, std::size_t limit) override;
    // A new file beside `path`, written to disk (fsync) when finished and renamed over `path`
    // when placed, its directory synced as it settles. Where the system has them (Linux), the
    // file has no name until it is finished, and a hidden one from then until it is placed;
    // elsewhere it is a hidden ".path.N.tmp" from the start (its part of `path`'s name shortened
    // to keep it within 255 bytes). A hidden name is removed on failure and on every signal whose
    // default action ends the process, every pending one of them. A new file keeps the earlier
    // one's permission bits and, for root, its owner and group. A symbolic link is followed to
    // the file it finally names, which is replaced in its own directory; the link stays. A file
    // that is no regular file (a device, a FIFO), and the file standard output or error writes
    // to, is written where it stands, never replaced or emptied. A directory that takes no new
    // file while `path` is a plain file the user may write gets `path` itself, emptied when the
    // first text is written and written over. An empty name names no file.
    std::unique_ptr<ReplacementFile> createReplacement(const std::string& path) override;
    // Every file renamed with the signals that end the process held off, then each directory
    // synced.
    std::size_t placeTogether(std::span<ReplacementFile* const> files) override;
    // The same file (device and file number) as standard input.
    bool isStandardInput(const std::string& path) override;
    [[nodiscard]] std::string failureReason() const override { return reason_; }
    // An existing file by its device and file number (as stat follows links), the null device
    // marked as discarding; a name of no file by its links followed and the absolute path of the
    // folder part that exists, `.` and `..` resolved (real_disk_interface_identity.cpp).
    FileIdentity identityOf(const std::string& path) override;
    // Whether stat (or, without POSIX calls, the standard library) finds a file of this name that
    // is no directory; links followed.
    bool namesFile(const std::string& path) override;
    // The same file (device and file number) as standard output, open for writing.
    bool isStandardOutput(const std::string& path) override;

  private:
    bool unnamedReplacements_ = true;
    std::string reason_; // the system's reason for the last failure to create
};

} // namespace zendrel
