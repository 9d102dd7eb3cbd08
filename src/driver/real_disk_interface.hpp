// The real file system behind DiskInterface: the one place where the loader opens, reads, writes
// and renames files.
#pragma once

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
    // A new file beside `path`, written to disk (fsync) and renamed over `path` on commit, the
    // directory then synced too. Where the system has them (Linux), the file has no name until
    // it is complete; elsewhere it is a hidden ".path.N.tmp" (its part of `path`'s name shortened
    // to keep it within 255 bytes), removed on failure and on every signal whose default action
    // ends the process. A new file keeps the earlier one's permission bits and, for root, its
    // owner and group. A symbolic link is followed to the file it finally names, which is
    // replaced in its own directory; the link stays. A file that is no regular file (a device,
    // a FIFO), and the file standard output or error writes to, is written where it stands,
    // never replaced or emptied. A directory that takes no new file while `path` is a plain file
    // the user may write gets `path` itself, emptied and written over.
    std::unique_ptr<ReplacementFile> createReplacement(const std::string& path) override;
    // The same file (device and file number, as stat follows links) for both names.
    bool isSameFile(const std::string& first, const std::string& second) override;
    // The same file (device and file number) as standard input.
    bool isStandardInput(const std::string& path) override;
    [[nodiscard]] std::string failureReason() const override { return reason_; }
    // An existing file by its device and file number (as stat follows links), the null device
    // marked as discarding; a name of no file by its links followed and the absolute path of the
    // folder part that exists, `.` and `..` resolved (real_disk_interface_identity.cpp).
    FileIdentity identityOf(const std::string& path) override;
    // The same file (device and file number) as standard output, open for writing.
    bool isStandardOutput(const std::string& path) override;

  private:
    bool unnamedReplacements_ = true;
    std::string reason_; // the system's reason for the last failure to create
};

} // namespace zendrel
