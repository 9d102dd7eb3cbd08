// A disk held in memory: its files are the entries of a map, and a replacement file reaches the
// map only when it is committed. The browser page runs the loader on one holding the files its
// user chose; the tests of every stage and the fuzzer run it on one holding the files they make.
// It stands in the lowest layer, beside the interface it implements, so that a stage's tests need
// nothing above that stage. Nothing run on it touches the real file system.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "common/disk_interface.hpp"

namespace zendrel {

class MemoryDisk : public DiskInterface {
  public:
    // Every file on the disk, by name. A name that is not here cannot be read.
    std::map<std::string, std::string> files;

    // Every file reads as a plain file would (common/plain_file): refused by its size when it is
    // larger than the limit, its text ending at the first Ctrl-Z or NUL.
    ReadResult readFile(const std::string& path, std::size_t limit) override;

    // The file's bytes whole, refused when it holds more than `limit`.
    ReadResult readBytes(const std::string& path, std::size_t limit) override;

    std::unique_ptr<ReplacementFile> createReplacement(const std::string& path) override;

    // A name with `./` and `sub/..` taken out (a name of the disk exists when the disk holds
    // a file of it, as written or so normalised).
    FileIdentity identityOf(const std::string& path) override;

    // Whether the disk holds a file of exactly this name, as readFile reads it.
    bool namesFile(const std::string& path) override;

  protected:
    // Puts a committed replacement's text in the map under `path`.
    virtual WriteStatus commitFile(const std::string& path, std::string contents);
    // Called with each piece of text handed to a replacement file, before it is kept.
    virtual void noteWrite(std::string_view text) { static_cast<void>(text); }

  private:
    class Replacement;
};

} // namespace zendrel
