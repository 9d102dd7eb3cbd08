// The rules of reading a plain file, whose bytes are all known: what every disk's readFile gives
// for such a file (the disk in memory for each of its files, the real disk for the part after the
// stop that ends a file's text).
#pragma once

#include <cstddef>
#include <string_view>

#include "common/disk_interface.hpp"

namespace zendrel {

// What reading a plain file that holds `fileBytes` gives: TooLarge when it holds more than `limit`
// bytes (its size counts, not its text), else its text, up to and with the first Ctrl-Z or NUL
// (text_end.hpp), and what follows that stop.
ReadResult readOfPlainFile(std::string_view fileBytes, std::size_t limit);

// What is left of a file from the stop that ended its text on: `fromStop` is that stop and the
// bytes after it (not empty).
DroppedText droppedFrom(std::string_view fromStop);

} // namespace zendrel
