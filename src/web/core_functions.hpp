// The C functions the page calls, the one list of them: web_core.cpp defines them, and the build
// (cmake/web_core_functions.cmake) makes from the declarations below the module's list of exports
// and the JavaScript object `core` through which core_api.js calls them, a function of each
// name, taking as many arguments as declared here. Declare here only these functions, each as
// `RESULT zendrel_NAME(PARAMETERS);`, with no default arguments and no parentheses in a parameter;
// a function added, renamed or removed changes all three at once.
#pragma once

#include <cstddef>

extern "C" {

// Empties the disk.
void zendrel_clear_files();

// Puts the file `name` (`nameSize` bytes) holding `size` bytes at `bytes` on the disk, in place
// of any file of that name.
void zendrel_put_file(const char* name, std::size_t nameSize, const char* bytes, std::size_t size);

// Runs the command line `arguments` (`argumentsSize` bytes: each argument followed by a NUL),
// with `keyboard` (`keyboardSize` bytes) typed at the start-address prompt. Returns the head of
// the result (PageResult::head), NUL-terminated, valid until the next run, as are its tables
// (zendrel_table); the disk then holds what the run wrote.
const char* zendrel_run(const char* arguments, std::size_t argumentsSize, const char* keyboard,
                        std::size_t keyboardSize);

// Makes the tables recordText and recordTextAt of the last run's result.
void zendrel_record_texts();

// The table `name` (`nameSize` bytes; a member of PageResult, as "recordAddress") of the last
// run's result, its size in bytes in `size`; valid until the next run.
const char* zendrel_table(const char* name, std::size_t nameSize, std::size_t* size);

// The bytes of the file `name` (`nameSize` bytes) on the disk, as the last run left it, their
// count in `size`; null when the disk holds no such file. Valid until the disk changes.
const char* zendrel_file(const char* name, std::size_t nameSize, std::size_t* size);

// The run view's machine session (web/machine_session.hpp): made by zendrel_session_start, after
// which the others act on it; each does nothing (and zendrel_session_step returns "{}") before.
// Each state returned is a JSON object (MachineSession::stateJson), NUL-terminated, valid until
// the next call of these.

// Starts a session on the memory the last run linked, from its first executable instruction, to
// execute at most `maximumSteps` instructions (a whole number, at least 1), with no devices and
// no breakpoints. Returns 1, or 0 (and ends any session) when the last run did not succeed.
int zendrel_session_start(double maximumSteps);

// Back to the start of the run: memory as loaded, the registers, the devices rewound.
void zendrel_session_reset();

// Gives the device `device` (0 to FF) as `kind`: 1 an input holding the `size` bytes at
// `bytes`, read from the first; 2 an output, emptied; 0 none.
void zendrel_session_device(unsigned device, int kind, const char* bytes, std::size_t size);

// Sets (`set` 1) or clears (0) a breakpoint at `address`.
void zendrel_session_breakpoint(unsigned address, int set);

// Executes up to `count` instructions (a whole number; 0 gives the state alone), stopping before a
// breakpoint or the instruction at `stopAt` (-1: none) but for the first, at the run's end or its
// step limit.
const char* zendrel_session_step(double count, int stopAt);

// The bytes the output device `device` holds, their count in `size`; valid until the next step.
const char* zendrel_session_output(unsigned device, std::size_t* size);

} // extern "C"
