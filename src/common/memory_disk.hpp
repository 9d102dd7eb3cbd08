// A disk held in memory: its files are the entries of a map, and a replacement file reaches the
// map only when it is committed. The browser page runs the loader on one holding the files its
// user chose; the tests run it on one holding the files they make. Nothing run on it touches the
// real file system.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "common/disk_interface.hpp"
#include "common/text_end.hpp"

namespace zendrel {

class MemoryDisk : public DiskInterface {
  public:
    // Every file on the disk, by name. A name that is not here cannot be read.
    std::map<std::string, std::string> files;

    // Every file reads as a plain file would: refused by its size when it is larger than the
    // limit, its text ending at the first Ctrl-Z or NUL.
    ReadStatus readFile(const std::string& path, std::string& contents,
                        std::size_t limit) override {
        stopped_ = false;
        const auto found = files.find(path);
        if (found == files.end()) {
            reason_ = "No such file or directory";
            return ReadStatus::CouldNotRead;
        }
        reason_.clear();
        if (found->second.size() > limit) {
            return ReadStatus::TooLarge;
        }
        const std::size_t stop = textLength(found->second);
        stopped_ = stop < found->second.size();
        dropped_ = {};
        if (stopped_) {
            const std::string_view rest = std::string_view(found->second).substr(stop + 1);
            dropped_ = {found->second[stop], rest.size(), holdsText(rest)};
        }
        contents.assign(found->second, 0, stop);
        return ReadStatus::Read;
    }

    std::unique_ptr<ReplacementFile> createReplacement(const std::string& path) override {
        return std::make_unique<Replacement>(*this, path);
    }

    // A file here has one name: two names are the same file when they are the same name and the
    // disk holds a file of that name.
    bool isSameFile(const std::string& first, const std::string& second) override {
        return first == second && files.contains(first);
    }

    [[nodiscard]] std::string failureReason() const override { return reason_; }
    [[nodiscard]] bool lastReadStopped() const override { return stopped_; }
    [[nodiscard]] DroppedText lastReadDropped() const override { return dropped_; }

  protected:
    // Puts a committed replacement's text in the map under `path`.
    virtual WriteStatus commitFile(const std::string& path, std::string contents) {
        files[path] = std::move(contents);
        return WriteStatus::Written;
    }
    // Called with each piece of text handed to a replacement file, before it is kept.
    virtual void noteWrite(std::string_view text) { static_cast<void>(text); }

  private:
    class Replacement final : public ReplacementFile {
      public:
        Replacement(MemoryDisk& disk, std::string path) : disk_(disk), path_(std::move(path)) {}
        void write(std::string_view text) override {
            disk_.noteWrite(text);
            contents_ += text;
        }
        WriteStatus commit() override { return disk_.commitFile(path_, std::move(contents_)); }

      private:
        MemoryDisk& disk_;
        std::string path_;
        std::string contents_;
    };

    std::string reason_;
    bool stopped_ = false;
    DroppedText dropped_;
};

} // namespace zendrel
