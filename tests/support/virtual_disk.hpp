// A disk held in memory for the tests: files are entries of a map, so that nothing a test runs
// touches the real file system. A replacement file reaches the map only when it is committed.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/disk_interface.hpp"

namespace zendrel::testing {

class VirtualDisk final : public DiskInterface {
  public:
    // Every file on the disk, by name. A name that is not here cannot be read.
    std::map<std::string, std::string> files;
    // The names readFile was asked for, in order.
    std::vector<std::string> reads;
    // Every piece of text handed to a replacement file, in order.
    std::vector<std::string> writes;
    // Whether a replacement was committed and put in place.
    int commits = 0;

    // From now on no replacement file can be created.
    void refuseReplacements() { refuse_ = true; }
    // From now on every commit returns `status` and leaves the disk as it is.
    void failCommitsWith(WriteStatus status) { commitFailure_ = status; }

    // Every file reads as a plain file would: refused by its size when it is larger than the
    // limit, its text ending at the first Ctrl-Z or NUL.
    ReadStatus readFile(const std::string& path, std::string& contents,
                        std::size_t limit) override {
        reads.push_back(path);
        const auto found = files.find(path);
        if (found == files.end()) {
            return ReadStatus::CouldNotRead;
        }
        if (found->second.size() > limit) {
            return ReadStatus::TooLarge;
        }
        contents =
            found->second.substr(0, found->second.find_first_of(std::string_view("\0\x1A", 2)));
        return ReadStatus::Read;
    }

    std::unique_ptr<ReplacementFile> createReplacement(const std::string& path) override {
        if (refuse_) {
            return nullptr;
        }
        return std::make_unique<Replacement>(*this, path);
    }

  private:
    class Replacement final : public ReplacementFile {
      public:
        Replacement(VirtualDisk& disk, std::string path) : disk_(disk), path_(std::move(path)) {}
        void write(std::string_view text) override {
            disk_.writes.emplace_back(text);
            contents_ += text;
        }
        WriteStatus commit() override {
            if (disk_.commitFailure_) {
                return *disk_.commitFailure_;
            }
            disk_.files[path_] = contents_;
            ++disk_.commits;
            return WriteStatus::Written;
        }

      private:
        VirtualDisk& disk_;
        std::string path_;
        std::string contents_;
    };

    bool refuse_ = false;
    std::optional<WriteStatus> commitFailure_;
};

} // namespace zendrel::testing
