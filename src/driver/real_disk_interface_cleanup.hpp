// What the parts of the real disk share for the replacements' hidden names: how such a name is
// made, the table of the names pending (made, not yet renamed over their targets or removed),
// which the handlers of the signals that end the process remove before the signal takes its
// course, and the holding off of those signals while a name and its file change together.
#pragma once

#include <cstddef>
#include <filesystem>
#include <random>
#include <string>

#if defined(__unix__) || defined(__APPLE__)
#include <signal.h> // NOLINT(modernize-deprecated-headers): sigset_t is POSIX's, not C++'s
#define ZENDREL_POSIX_FILES 1
#endif

namespace zendrel::real_disk {

// The longest name a directory entry may have on the file systems in use (ext4, XFS, Btrfs,
// APFS, NTFS in UTF-16 units).
constexpr std::size_t longestName = 255;

// A hidden name beside `target` for a file that is not the target yet: ".outfile.N.tmp". The
// part taken from the target's name is shortened (never inside a UTF-8 character) so that the
// whole name stays within `longestName` bytes, however long the target's name is.
std::string temporaryNameFor(const std::filesystem::path& target, std::minstd_rand& generator);

// How many hidden names may be pending at once: more than a run has outputs.
constexpr std::size_t pendingSlots = 32;
// How long a pending name may be, its NUL included.
constexpr std::size_t pendingNameRoom = 4096;

// Enters `name` in the table of pending names (call with the interruptions held): the slot it
// takes, or -1 when it is too long or every slot is taken, and the file should not be made.
int rememberPending(const std::string& name);
// Takes the name of `slot` (which may be -1) out of the table: it is renamed or removed.
void forgetPending(int slot);

// Installs, once, the handlers that remove every pending name on each signal that ends the
// process and still has its default action.
void removePendingOnInterruption();

// Holds off the signals that end the process for its lifetime, where the system can (POSIX): a
// name and what it stands for change together, and a set of files is renamed as one.
class InterruptionsHeld {
  public:
    InterruptionsHeld();
    InterruptionsHeld(const InterruptionsHeld&) = delete;
    InterruptionsHeld& operator=(const InterruptionsHeld&) = delete;
    InterruptionsHeld(InterruptionsHeld&&) = delete;
    InterruptionsHeld& operator=(InterruptionsHeld&&) = delete;
    ~InterruptionsHeld();

  private:
#ifdef ZENDREL_POSIX_FILES
    sigset_t previous_ = {};
#endif
};

} // namespace zendrel::real_disk
