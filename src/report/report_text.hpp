#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "link/memory_image.hpp"
#include "objfile/control_section.hpp"

namespace zendrel {

// Where report text goes, one block after another.
class TextSink {
  public:
    TextSink() = default;
    TextSink(const TextSink&) = delete;
    TextSink& operator=(const TextSink&) = delete;
    TextSink(TextSink&&) = delete;
    TextSink& operator=(TextSink&&) = delete;
    virtual ~TextSink() = default;
    virtual void write(std::string_view block) = 0;
};

// A sink that appends every block to a string.
class StringSink final : public TextSink {
  public:
    explicit StringSink(std::string& text) : text_(text) {}
    void write(std::string_view block) override { text_.append(block); }

  private:
    std::string& text_;
};

// Gathers report text in one fixed block and hands the block to its sink each time it fills, so
// that a report of any size goes out through the same few kilobytes of memory. Text is put in
// pieces of at most `largestPiece` characters: `room` gives where the piece goes, `advance` says
// where it ended.
class ReportWriter {
  public:
    static constexpr std::size_t blockSize = std::size_t{64} * 1024;
    static constexpr std::size_t largestPiece = 256;

    explicit ReportWriter(TextSink& sink) : sink_(sink), block_(new char[blockSize]) {}
    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;
    ReportWriter(ReportWriter&&) = delete;
    ReportWriter& operator=(ReportWriter&&) = delete;
    ~ReportWriter() = default;

    // Where the next piece of at most `largestPiece` characters goes.
    char* room() {
        if (blockSize - used_ < largestPiece) {
            flush();
        }
        return block_.get() + used_;
    }
    // The piece given by `room` ends just before `end`.
    void advance(const char* end) { used_ = static_cast<std::size_t>(end - block_.get()); }
    // Puts `text`, of any length.
    void write(std::string_view text) {
        while (!text.empty()) {
            const std::size_t part = std::min(text.size(), largestPiece);
            char* at = room();
            std::memcpy(at, text.data(), part);
            advance(at + part);
            text.remove_prefix(part);
        }
    }
    // Hands whatever is gathered to the sink.
    void flush() {
        if (used_ > 0) {
            sink_.write(std::string_view(block_.get(), used_));
            used_ = 0;
        }
    }

  private:
    TextSink& sink_;
    std::unique_ptr<char[]> block_;
    std::size_t used_ = 0;
};

// Appends to `text` what `write` puts through a writer (given room for `size` more characters).
template <class Write> void appendWritten(std::string& text, std::size_t size, Write write) {
    text.reserve(text.size() + size);
    StringSink sink(text);
    ReportWriter writer(sink);
    write(writer);
    writer.flush();
}

// Upper-case hexadecimal of `value`, zeros in front up to `minDigits`; wider values in full.
std::string formatHex(std::uint32_t value, int minDigits);

// The load map of a list of sections and a table: every section with its load address and length,
// each followed by the table entries whose values lie strictly between its load address and the
// next section's (above the last section's, for the last), in table order. The entries are found
// without a walk of the whole table for each section (by address when the load addresses ascend,
// through an order of the table by value otherwise), and the text's exact size is known before
// any of it is written.
class LoadMap {
  public:
    LoadMap(const std::vector<std::unique_ptr<ControlSection>>& sections, const SymbolTable& table);

    // The number of characters that appendTo appends.
    [[nodiscard]] std::size_t size() const { return size_; }
    void writeTo(ReportWriter& writer) const;
    void appendTo(std::string& reportText) const;

  private:
    void findBlocksInOrder();
    void findBlocksByValue();

    const std::vector<std::unique_ptr<ControlSection>>& sections_;
    const SymbolTable& table_;
    // Every section's listed entries (positions in the table), in table order, one section after
    // the other; blockEnds_[s] is where section s's entries end.
    std::vector<std::uint32_t> listed_;
    std::vector<std::size_t> blockEnds_;
    std::size_t size_ = 0;
};

// Appends the load map (see LoadMap).
void appendLoadMap(std::string& reportText,
                   const std::vector<std::unique_ptr<ControlSection>>& sections,
                   const SymbolTable& table);

// The memory dump over the loaded range from `startAddress`, with a margin on both sides.
void writeMemoryDump(ReportWriter& writer, const MemoryImage& image, std::int32_t startAddress);
void appendMemoryDump(std::string& reportText, const MemoryImage& image, std::int32_t startAddress);
// The number of characters that appendMemoryDump appends.
std::size_t memoryDumpSize(const MemoryImage& image, std::int32_t startAddress);

// The load address and the address of the first executable instruction.
void writeClosingLines(ReportWriter& writer, std::int32_t startAddress,
                       std::int32_t executionAddress);
void appendClosingLines(std::string& reportText, std::int32_t startAddress,
                        std::int32_t executionAddress);
// The number of characters that appendClosingLines appends.
std::size_t closingLinesSize(std::int32_t startAddress, std::int32_t executionAddress);

} // namespace zendrel
