// Every failure message the loader can report, in one place: the text printed after "Error: ".
// Messages that end in a symbol name or a number are completed where they are raised (where
// their diagnostics on standard error also get the details of the record at hand).
#pragma once

namespace zendrel::message {

// Holds the wording of the loader's failures and warnings as constants, with no code of its own. A
// text that ends in a space is only an opening: whoever raises it adds a name or number, and that
// space is the separator, since namedFailure puts none in. The constants are plain pointers, so
// joining one with + needs a std::string on the other side. The full stop here is dropped by
// Failure when a detail follows: "Could not read from specified file: Is a directory".
inline constexpr const char* couldNotRead = "Could not read from specified file.";
// The figure is written out, so it has to change together with maximumInputText.
inline constexpr const char* inputTooLarge = "Input Exceeds 256 MiB";
inline constexpr const char* unknownRecordType = "Unknown Record Type";
// With the name "TABLE " namedFailure leaves the console text unquoted, while the diagnostic ends
// in 'TABLE ', so the trailing blank can be seen.
inline constexpr const char* duplicateSymbol = "Duplicate External Symbol "; // + name
inline constexpr const char* missingHeader = "Missing Header Record";
inline constexpr const char* truncatedRecord = "Truncated Record";
inline constexpr const char* sectionExceedsMemory = "Control Section Exceeds Memory "; // + name
inline constexpr const char* textOutsideSection = "Text Record Outside Control Section";
inline constexpr const char* unresolvedSymbol = "Unresolved External Symbol ";   // + name
// A minimum of two digits makes reference 5 read as 05.
inline constexpr const char* undefinedReference = "Undefined Reference Number "; // + 2 hex digits
inline constexpr const char* modificationOutsideSection =
    "Modification Record Outside Control Section";
// WriteStatus draws the same line between creating and writing: its CouldNotCreate also covers a
// finished file that could not take the old one's place, its CouldNotWrite a failed write or
// close.
inline constexpr const char* couldNotCreateOutput = "Could not create output file";
inline constexpr const char* couldNotWriteOutput = "Could not write output file";
inline constexpr const char* couldNotReadAddress =
    "Could not read starting address from standard input";
inline constexpr const char* outputIsInput = "Output file is one of the input files";
inline constexpr const char* fatalWarnings = "Warnings Treated as Errors (--fatal-warnings)";
// Object text and a typed address would come from one stream, each taking what the other needs. An
// address given with -a leaves nothing to be typed.
inline constexpr const char* inputIsStandardInput =
    "Input file is standard input; give the starting address with -a";
inline constexpr const char* commandNotUnderstood = "Loader Command Not Understood";
inline constexpr const char* includedNotFound = "Included Section Not Found "; // + name
inline constexpr const char* deletedNotFound = "Deleted Section Not Found ";   // + name
inline constexpr const char* changedNotFound = "Changed Symbol Not Found ";    // + name

// The failures of a run of the linked program (--run), its Error line reading "(Run)".
inline constexpr const char* runStepLimit = "Step Limit Reached";
inline constexpr const char* runInvalid = "Invalid Instruction";
inline constexpr const char* runOutside = "Access Outside Memory";
inline constexpr const char* runPrivileged = "Privileged Instruction";
inline constexpr const char* runDivision = "Division By Zero";
inline constexpr const char* runOverflow = "Floating-Point Overflow";
inline constexpr const char* runFix = "FIX Result Outside 24 Bits";
inline constexpr const char* runInputAtEnd = "Read Past The End Of Input Device "; // + 2 hex digits
inline constexpr const char* runNotGiven = "Device Not Given ";                    // + 2 hex digits
inline constexpr const char* runMisused = "Device Used The Wrong Way ";            // + 2 hex digits

// How a run ended, after "Run ended at step N, address XXXXXX (BYTES): " on the console.
inline constexpr const char* runReturned = "returned to the loader";
inline constexpr const char* runHalted = "halted (a J to itself)";
inline constexpr const char* runStepLimitBefore = "the step limit of "; // + the limit
inline constexpr const char* runStepLimitAfter = " instructions, this one not executed";
inline constexpr const char* runInvalidLine = "invalid instruction";
inline constexpr const char* runOutsideLine = "access outside memory at "; // + 6 hex digits
inline constexpr const char* runPrivilegedLine = "privileged instruction";
inline constexpr const char* runDivisionLine = "division by zero";
inline constexpr const char* runOverflowLine = "floating-point overflow";
inline constexpr const char* runFixLine = "FIX of a value outside 24 bits";
inline constexpr const char* runInputAtEndLine = "read past the end of input device "; // + XX
inline constexpr const char* runDeviceLine = "device "; // + XX + runNotGivenLine
inline constexpr const char* runNotGivenLine = " was not given";
inline constexpr const char* runReadOfOutputLine = "read of output device "; // + XX
inline constexpr const char* runWriteToInputLine = "write to input device "; // + XX

// What standard error says beside them, in the diagnostics' own words.
inline constexpr const char* optionTakenAsFile = "no such file; options are listed by --help";
inline constexpr const char* colorNeedsWhen =
    "--color takes auto, always or never; options are listed by --help";
inline constexpr const char* maxStepsInvalid =
    "takes a decimal number of at least 1; options are listed by --help";
inline constexpr const char* deviceInvalid =
    "takes XX=FILE, XX two hex digits; options are listed by --help";
inline constexpr const char* deviceTwice = "device "; // + 2 hex digits + deviceTwiceAfter
inline constexpr const char* deviceTwiceAfter = " is given twice; each device takes one file";
inline constexpr const char* outputWouldReplace = "the report would replace the input file ";
inline constexpr const char* librariesSearched = "no library defines it; searched: "; // + names
// The literal itself needs no allocation, but copying it into a Failure may, at a moment when
// memory has already run out.
inline constexpr const char* outOfMemory =
    "out of memory: the system could not give the run the memory it needed";

// Warnings: accepted input that is almost always a mistake. Completed where they are found.
inline constexpr const char* nonHexDigit = "not a hex digit: the number ends before it";
inline constexpr const char* symbolOutsideSection = "the symbol lies outside its section: address ";
inline constexpr const char* referenceTwice = "reference number ";
inline constexpr const char* signNeither = "the sign is neither + nor -: the record subtracts";
inline constexpr const char* textPastLength = "text past the section's length of ";
inline constexpr const char* warningsLeftOut =
    "more warnings were found; only the first 100 are shown (-w silences them)";
inline constexpr const char* noEndRecord =
    "the section has no end record; the next one starts at its address";
inline constexpr const char* secondEndRecord =
    "a second end record; the next section moves on again";
inline constexpr const char* firstEndRecord = "the first end record of the section";
inline constexpr const char* textPastCount = "the record goes on past the "; // + count, ...
inline constexpr const char* byteOfOneDigit = "the last byte has one hex digit only: it reads as ";
inline constexpr const char* endOutsideSection = "the first executable instruction at ";
inline constexpr const char* endSection = "the section that the end record ends";
inline constexpr const char* fieldNotLoaded = "no text record loaded ";
inline constexpr const char* blankInName = "a blank inside the name ";
inline constexpr const char* tabInName = "a tab inside the name ";
inline constexpr const char* controlInName = "a control character inside the name ";
inline constexpr const char* runOptionWithoutRun =
    " is an option of --run, which is not given: it changes nothing"; // after the option
inline constexpr const char* addressNotHex = "the start address ";
inline constexpr const char* textAfterStop = "the file's text ends here, at ";
inline constexpr const char* crInsideLine =
    "a CR inside the line: the file seems to use CR-only line ends; save it with LF line ends";
inline constexpr const char* commandsFileEmpty = "the commands file gives no command: "; // + why
inline constexpr const char* libraryEmpty = "the library gives no section: ";            // + why
inline constexpr const char* numberOrName = "columns 11-12 are reference number ";
inline constexpr const char* libraryEntryIgnored =
    "a library section's execution address is ignored: it does not move the program's entry point";

// The other outputs (--emit-object, --emit-relocatable, --json, --cref, --program-name).
inline constexpr const char* outputsSameFile = "Two outputs are the same file";
inline constexpr const char* programNameInvalid = "Program name is not 1 to 6 characters";
inline constexpr const char* executionAddressOutside =
    "First executable instruction beyond the object program";
inline constexpr const char* programOutsideMemory = "Object Program Outside Memory";
inline constexpr const char* valueNeeded = "needs a value after it; options are listed by --help";

// The command line.
inline constexpr const char* unknownOption = "unknown option "; // + the argument quoted
inline constexpr const char* traceNameTooLong =
    " given to --trace-symbol is longer than six characters: no record names it"; // name +
inline constexpr const char* needsEmittedProgram =
    " does nothing without --emit-object or --emit-relocatable"; // option +
inline constexpr const char* relocatedPastLength = "Relocated Field Reaches Past Its Section";
inline constexpr const char* relocatedOverReserved = "Relocated Field Carries From A Reserved Byte";
inline constexpr const char* relocatedOverlap = "Relocated Fields Overlap";
inline constexpr const char* symbolBeyondDefine = "Symbol Beyond A Define Record's Reach ";
inline constexpr const char* programNameIsSymbol = "Program Name Is A Symbol Of The Program ";
inline constexpr const char* unresolvedBeyondRefer =
    "Unresolved Names Beyond A Refer Record's Reach";

} // namespace zendrel::message
