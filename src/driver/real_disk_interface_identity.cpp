// What a name stands for on the real disk, for the outputs' refusals: an existing file by its
// device and file number, a name of no file by where it would be made.
#include "driver/real_disk_interface.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#define ZENDREL_POSIX_IDENTITY 1
#endif

namespace zendrel {

namespace {

// `path` with its symbolic links followed (a link's relative target taken from the link's own
// folder) as far as they go, then made absolute: the part of its folders that exists resolved
// (links and all), the rest with `.` and `..` taken out. A chain too long or a name the system
// cannot take is left as far as it got, normalised.
std::string resolvedName(const std::string& path) {
    namespace fs = std::filesystem;
    constexpr int mostLinks = 40; // as Linux follows in one path
    std::error_code error;
    fs::path name(path);
    for (int followed = 0; followed < mostLinks; ++followed) {
        if (!fs::is_symlink(fs::symlink_status(name, error))) {
            break;
        }
        const fs::path target = fs::read_symlink(name, error);
        if (error) {
            break;
        }
        name =
            target.is_absolute() || !name.has_parent_path() ? target : name.parent_path() / target;
    }
    fs::path absolute = fs::absolute(name, error);
    if (error) {
        return name.lexically_normal().generic_string();
    }
    fs::path resolved = fs::weakly_canonical(absolute, error);
    if (error) {
        return absolute.lexically_normal().generic_string();
    }
    return resolved.generic_string();
}

} // namespace

#ifdef ZENDREL_POSIX_IDENTITY

FileIdentity RealDiskInterface::identityOf(const std::string& path) {
    FileIdentity identity;
    if (path.empty()) {
        return identity; // no name names nothing, and no file can be made of it
    }
    struct stat named = {};
    if (::stat(path.c_str(), &named) == 0) {
        identity.exists = true;
        identity.numbered = true;
        identity.device = static_cast<std::uint64_t>(named.st_dev);
        identity.number = static_cast<std::uint64_t>(named.st_ino);
        identity.path = path;
        struct stat null = {};
        identity.discards = S_ISCHR(named.st_mode) && ::stat("/dev/null", &null) == 0 &&
                            S_ISCHR(null.st_mode) && null.st_rdev == named.st_rdev;
        return identity;
    }
    identity.path = resolvedName(path);
    return identity;
}

bool RealDiskInterface::namesFile(const std::string& path) {
    struct stat named = {};
    return !path.empty() && ::stat(path.c_str(), &named) == 0 && !S_ISDIR(named.st_mode);
}

bool RealDiskInterface::isStandardOutput(const std::string& path) {
    struct stat output = {};
    struct stat named = {};
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    return flags != -1 && (flags & O_ACCMODE) != O_RDONLY && ::fstat(STDOUT_FILENO, &output) == 0 &&
           ::stat(path.c_str(), &named) == 0 && output.st_dev == named.st_dev &&
           output.st_ino == named.st_ino;
}

#else

// Without device and file numbers an existing file is told by its canonical name (two hard links
// to one file are then two files).
FileIdentity RealDiskInterface::identityOf(const std::string& path) {
    FileIdentity identity;
    if (path.empty()) {
        return identity;
    }
    std::error_code error;
    identity.exists = std::filesystem::exists(path, error) && !error;
    identity.path = resolvedName(path);
    return identity;
}

bool RealDiskInterface::namesFile(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    return !path.empty() && !error && std::filesystem::exists(status) &&
           !std::filesystem::is_directory(status);
}

bool RealDiskInterface::isStandardOutput(const std::string& path) {
    static_cast<void>(path);
    return false;
}

#endif

} // namespace zendrel
