#include "report/report_file.hpp"

#if defined(__linux__)
#include <fcntl.h>
#endif

#include <cstdio>
#include <random>
#include <stdexcept>

#include "objfile/messages.hpp"

namespace zendrel {

namespace {

// Creates a new file named after `fileName` that did not exist before; returns it with its name.
std::FILE* createTemporary(const std::string& fileName, std::string& temporaryName) {
    std::random_device seed;
    std::minstd_rand generator(seed());
    for (int attempt = 0; attempt < 64; ++attempt) {
        temporaryName = "." + fileName + "." + std::to_string(generator()) + ".tmp";
        // "x": fail if the name exists; the file gets the permissions of a plainly created file.
        if (std::FILE* file = std::fopen(temporaryName.c_str(), "wbx")) {
            return file;
        }
    }
    return nullptr;
}

// Writes each block straight to the file; after the first failed write it writes nothing more.
class FileSink final : public TextSink {
  public:
    explicit FileSink(std::FILE* file) : file_(file) {
        // The writer's blocks are large already: no second buffer in between.
        std::setvbuf(file_, nullptr, _IONBF, 0);
    }
    void write(std::string_view block) override {
        if (!failed_ && std::fwrite(block.data(), 1, block.size(), file_) != block.size()) {
            failed_ = true;
        }
    }
    [[nodiscard]] bool failed() const { return failed_; }

  private:
    std::FILE* file_;
    bool failed_ = false;
};

// Takes the disk room for `size` bytes of `file` at once, without changing its length. The file
// system then neither allocates piece by piece as the file grows nor has to catch up when the
// file replaces another. Where that is not possible the file simply grows as it is written.
void reserveRoom([[maybe_unused]] std::FILE* file, [[maybe_unused]] std::size_t size) {
#if defined(__linux__)
    if (size > 0) {
        (void)::fallocate(::fileno(file), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
    }
#endif
}

} // namespace

void writeReportFile(std::ostream& console, const std::string& fileName, std::size_t expectedSize,
                     const std::function<void(ReportWriter&)>& produce) {
    console << "Writing output to \"" << fileName << "\"...\n" << std::flush;

    std::string temporaryName;
    std::FILE* file = createTemporary(fileName, temporaryName);
    if (file == nullptr) {
        throw std::runtime_error(message::couldNotCreateOutput);
    }
    reserveRoom(file, expectedSize);
    bool written = false;
    try {
        FileSink sink(file);
        ReportWriter writer(sink);
        produce(writer);
        writer.flush();
        written = !sink.failed();
    } catch (...) {
        std::fclose(file);
        std::remove(temporaryName.c_str());
        throw;
    }
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::remove(temporaryName.c_str());
        throw std::runtime_error(message::couldNotWriteOutput);
    }
    if (std::rename(temporaryName.c_str(), fileName.c_str()) != 0) {
        std::remove(temporaryName.c_str());
        throw std::runtime_error(message::couldNotCreateOutput);
    }
}

} // namespace zendrel
