/*
 * Writes the memory image as rows of 16 cells, then the two closing address lines. dumpRows fixes
 * the first row and the row count; appendMemoryDump walks those rows, asks the image for the state
 * of each address and reads a byte only where one is loaded. Addresses are kept in 64 bits while
 * counting and cut to 32 bits only for printing, so rows may lie below 0 or past 7FFFFFFF.
 */
#include "report/memory_dump.hpp"

#include "common/format_hex.hpp"

namespace zendrel {

namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

} // namespace

DumpRows dumpRows(const MemoryImage& image, std::int32_t startAddress) {
    const std::int64_t start = startAddress;
    // The double remainder keeps the offset in the row between 0 and 15 for a negative start too:
    // -5 gives 11, hence row -16. For start 4005 and end 4008 the first row is 4005 - 5 - 16 =
    // 3FF0 and the count is (3 + 48) / 16 = 3.
    return {start - (((start % 16) + 16) % 16) - 16, (image.endAddress - start + 48) / 16};
}

void appendMemoryDump(std::string& reportText, const MemoryImage& image, std::int32_t startAddress,
                      const Spill& spill) {
    reportText += "\r\n\r\nAddress      Contents\r\n-------------------------------\r\n";
    const DumpRows rows = dumpRows(image, startAddress);
    for (std::int64_t row = 0; row < rows.count; ++row) {
        const std::int64_t rowAddress = rows.first + 16 * row;
        // The row is put together in a small array and appended to the report at once: the
        // address, 7 blanks, then four groups of 2 blanks and 4 cells, CR LF.
        char cells[maxHexDigits + 7 + 4 * (2 + 4 * 2) + 2];
        // writeHex returns the position after its last digit, so `at` starts at the number of
        // digits written. An address of more than four digits shifts its whole row to the right.
        auto at = static_cast<std::size_t>(
            writeHex(cells, static_cast<std::uint32_t>(rowAddress), 4) - cells);
        for (int blank = 0; blank < 7; ++blank) {
            cells[at++] = ' ';
        }
        for (std::int64_t position = 0; position < 16; ++position) {
            if (position % 4 == 0) {
                cells[at++] = ' ';
                cells[at++] = ' ';
            }
            const std::int64_t address = rowAddress + position;
            switch (image.stateAt(address)) {
            case ByteState::Loaded: {
                const std::uint8_t byte = image.byteAt(address);
                cells[at++] = hexDigits[byte >> 4U];
                cells[at++] = hexDigits[byte & 0xFU];
                break;
            }
            case ByteState::Reserved:
                cells[at++] = '.';
                cells[at++] = '.';
                break;
            case ByteState::Outside:
                cells[at++] = 'x';
                cells[at++] = 'x';
                break;
            }
        }
        cells[at++] = '\r';
        cells[at++] = '\n';
        // The array has no terminating null, so the length must be passed.
        reportText.append(cells, at);
        // The callback may empty the string, as nothing here reads it back. The heading goes out
        // with the first row.
        if (spill) {
            spill(reportText);
        }
    }
}

void appendClosingLines(std::string& reportText, std::int32_t startAddress,
                        std::int32_t executionAddress) {
    reportText += "\r\n\r\nProgram loaded at address: ";
    appendHex(reportText, static_cast<std::uint32_t>(startAddress), 4);
    reportText += "\r\nFirst executable instruction at: ";
    appendHex(reportText, static_cast<std::uint32_t>(executionAddress), 4);
    reportText += "\r\n\r\n";
}

} // namespace zendrel
