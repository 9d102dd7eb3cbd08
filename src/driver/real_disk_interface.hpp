// The real file system behind DiskInterface: the one place where the loader opens, reads, writes
// and renames files.
#pragma once

#include "common/disk_interface.hpp"

namespace zendrel {

class RealDiskInterface final : public DiskInterface {
  public:
    ReadStatus readFile(const std::string& path, std::string& contents, std::size_t limit) override;
    // A hidden temporary file beside `path` (".path.N.tmp"), renamed over `path` on commit.
    std::unique_ptr<ReplacementFile> createReplacement(const std::string& path) override;
};

} // namespace zendrel
