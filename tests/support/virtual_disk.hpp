// The tests' disk: a disk in memory that also records what the loader asked of it, and can be
// made to refuse new files or fail their commits.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/memory_disk.hpp"

namespace zendrel::testing {

class VirtualDisk final : public MemoryDisk {
  public:
    // The names readFile was asked for, in order.
    std::vector<std::string> reads;
    // Every piece of text handed to a replacement file, in order.
    std::vector<std::string> writes;
    // Whether a replacement was committed and put in place.
    int commits = 0;

    // From now on no replacement file can be created.
    void refuseReplacements() { refuse_ = true; }
    // From now on every file that is read holds `text` afterwards, as a pipe or a file edited
    // meanwhile would: a second read of it gives something else.
    void changeAfterRead(std::string text) { changed_ = std::move(text); }
    // From now on every commit returns `status` and leaves the disk as it is.
    void failCommitsWith(WriteStatus status) { commitFailure_ = status; }

    ReadResult readFile(const std::string& path, std::size_t limit) override {
        reads.push_back(path);
        ReadResult read = MemoryDisk::readFile(path, limit);
        if (changed_ && files.count(path) != 0) {
            files[path] = *changed_;
        }
        return read;
    }

    std::unique_ptr<ReplacementFile> createReplacement(const std::string& path) override {
        if (refuse_) {
            return nullptr;
        }
        return MemoryDisk::createReplacement(path);
    }

  protected:
    WriteStatus commitFile(const std::string& path, std::string contents) override {
        if (commitFailure_) {
            return *commitFailure_;
        }
        ++commits;
        return MemoryDisk::commitFile(path, std::move(contents));
    }
    void noteWrite(std::string_view text) override { writes.emplace_back(text); }

  private:
    bool refuse_ = false;
    std::optional<std::string> changed_;
    std::optional<WriteStatus> commitFailure_;
};

} // namespace zendrel::testing
