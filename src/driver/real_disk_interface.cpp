// The real file system behind DiskInterface, reading: a file's text up to its first Ctrl-Z or
// NUL within the input limit, and which names are the same file. The replacement of a file is in
// real_disk_interface_posix.cpp (and real_disk_interface_portable.cpp where the system has no
// POSIX calls), the clean-up of its hidden names in real_disk_interface_cleanup.cpp.
#include "driver/real_disk_interface.hpp"

#include "common/plain_file.hpp"
#include "common/text_end.hpp"
#include "driver/real_disk_interface_cleanup.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#ifdef ZENDREL_POSIX_FILES
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zendrel {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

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
        const int error = errno;
        return {ReadStatus::CouldNotRead, {}, {}, std::strerror(error), error == ENOENT};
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

ReadResult RealDiskInterface::readBytes(const std::string& path, std::size_t limit) {
    const File file{std::fopen(path.c_str(), "rb")};
    if (!file) {
        const int error = errno;
        return {ReadStatus::CouldNotRead, {}, {}, std::strerror(error), error == ENOENT};
    }
    std::string bytes;
    char block[65536];
    for (;;) {
        errno = 0;
        const std::size_t got = std::fread(block, 1, sizeof block, file.get());
        const int readError = errno;
        if (got > limit - bytes.size()) {
            return {ReadStatus::TooLarge, {}, {}, {}};
        }
        bytes.append(block, got);
        if (got < sizeof block) {
            if (std::ferror(file.get()) != 0) {
                return {ReadStatus::CouldNotRead,
                        {},
                        {},
                        std::strerror(readError != 0 ? readError : EIO)};
            }
            return {ReadStatus::Read, std::move(bytes), {}, {}};
        }
    }
}

std::size_t RealDiskInterface::placeTogether(std::span<ReplacementFile* const> files) {
    // No signal that would end the run comes between two of the renames: the set is replaced
    // whole, or (when one ends it first) not at all.
    const real_disk::InterruptionsHeld held;
    return placeEach(files);
}

#ifdef ZENDREL_POSIX_FILES

bool RealDiskInterface::isStandardInput(const std::string& path) {
    struct stat input = {};
    struct stat named = {};
    return ::fstat(STDIN_FILENO, &input) == 0 && ::stat(path.c_str(), &named) == 0 &&
           input.st_dev == named.st_dev && input.st_ino == named.st_ino;
}

#else

bool RealDiskInterface::isStandardInput(const std::string& path) {
    static_cast<void>(path);
    return false;
}

#endif

} // namespace zendrel
