#include "common/memory_disk.hpp"

#include "common/plain_file.hpp"

#include <filesystem>
#include <utility>

namespace zendrel {

// A replacement's text, kept until it is placed on the disk.
class MemoryDisk::Replacement final : public ReplacementFile {
  public:
    Replacement(MemoryDisk& disk, std::string path) : disk_(disk), path_(std::move(path)) {}
    void write(std::string_view text) override {
        disk_.noteWrite(text);
        contents_ += text;
    }
    WriteStatus place() override { return disk_.commitFile(path_, std::move(contents_)); }

  private:
    MemoryDisk& disk_;
    std::string path_;
    std::string contents_;
};

ReadResult MemoryDisk::readFile(const std::string& path, std::size_t limit) {
    const auto found = files.find(path);
    if (found == files.end()) {
        return {ReadStatus::CouldNotRead, {}, {}, "No such file or directory", true};
    }
    return readOfPlainFile(found->second, limit);
}

ReadResult MemoryDisk::readBytes(const std::string& path, std::size_t limit) {
    const auto found = files.find(path);
    if (found == files.end()) {
        return {ReadStatus::CouldNotRead, {}, {}, "No such file or directory", true};
    }
    if (found->second.size() > limit) {
        return {ReadStatus::TooLarge, {}, {}, {}, false};
    }
    return {ReadStatus::Read, found->second, {}, {}, false};
}

std::unique_ptr<ReplacementFile> MemoryDisk::createReplacement(const std::string& path) {
    return std::make_unique<Replacement>(*this, path);
}

FileIdentity MemoryDisk::identityOf(const std::string& path) {
    // lexically_normal works on the name alone: no file system is asked.
    FileIdentity identity;
    identity.path =
        path.empty() ? path : std::filesystem::path(path).lexically_normal().generic_string();
    identity.exists = files.contains(path) || files.contains(identity.path);
    return identity;
}

bool MemoryDisk::namesFile(const std::string& path) {
    return files.contains(path);
}

WriteStatus MemoryDisk::commitFile(const std::string& path, std::string contents) {
    files[path] = std::move(contents);
    return WriteStatus::Written;
}

} // namespace zendrel
