// Every failure message the loader can report, in one place: the text printed after "Error: ".
// Messages that end in a symbol name or a number are completed where they are raised.
#pragma once

namespace zendrel::message {

inline constexpr const char* couldNotRead = "Could not read from specified file.";
inline constexpr const char* inputTooLarge = "Input Exceeds 256 MiB";
inline constexpr const char* unknownRecordType = "Unknown Record Type";
inline constexpr const char* duplicateSymbol = "Duplicate External Symbol "; // + name
inline constexpr const char* missingHeader = "Missing Header Record";
inline constexpr const char* truncatedRecord = "Truncated Record";
inline constexpr const char* sectionExceedsMemory = "Control Section Exceeds Memory "; // + name
inline constexpr const char* textOutsideSection = "Text Record Outside Control Section";
inline constexpr const char* unresolvedSymbol = "Unresolved External Symbol ";   // + name
inline constexpr const char* undefinedReference = "Undefined Reference Number "; // + 2 hex digits
inline constexpr const char* modificationOutsideSection =
    "Modification Record Outside Control Section";
inline constexpr const char* couldNotCreateOutput = "Could not create output file";
inline constexpr const char* couldNotWriteOutput = "Could not write output file";
inline constexpr const char* couldNotReadAddress =
    "Could not read starting address from standard input";
inline constexpr const char* inputIsStandardInput =
    "Input file is standard input; give the starting address with -a";

} // namespace zendrel::message
