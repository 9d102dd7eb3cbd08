// The real console behind the loader's streams: standard input and standard output, read and
// written directly so that a failure of either is seen, and the process set up so that no limit
// or closed pipe ends a run without a word.
#pragma once

#include <streambuf>
#include <string>

#include "common/diagnostic_engine.hpp"

namespace zendrel {

// Run once before anything else: a closed standard input, output or error is held by the null
// device opened the wrong way round, so that using it fails instead of reaching a file the run
// opens later; a file size limit and a closed pipe become write failures instead of signals that
// end the process.
void prepareProcess();

// What decides whether the diagnostics are coloured when --color does not say: whether standard
// error (not standard output: the diagnostics go there) is a terminal, and the environment's
// NO_COLOR and TERM. A Windows console takes the sequences only once asked to, so it counts as
// no terminal: no colour there unless --color=always.
TerminalEnvironment standardErrorEnvironment();

// The value of the environment variable ZENDREL_LIBRARY_PATH, the folders a library is looked for
// in after those of -L (driver/search_path); empty when it is not set.
std::string libraryPathVariable();

// Standard input as a stream buffer. A read that fails (standard input is a directory, or was
// closed) raises an exception inside the buffer, which the istream reading it turns into badbit;
// the end of input is only the end.
class ConsoleInput final : public std::streambuf {
  public:
    // The system's error number of the failed read, or 0.
    [[nodiscard]] int error() const { return error_; }

  protected:
    int_type underflow() override;

  private:
    char buffer_[256] = {};
    int error_ = 0;
};

// Standard output as a stream buffer that writes each line out as soon as it ends (and whatever
// is pending when flushed), so that a run stopped half-way has printed every line before the stop.
// After a failed write every later one fails too, and the ostream writing through it turns bad.
class ConsoleOutput final : public std::streambuf {
  public:
    // The system's error number of the failed write, or 0.
    [[nodiscard]] int error() const { return error_; }

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

  private:
    bool writePending();

    std::string pending_;
    int error_ = 0;
};

} // namespace zendrel
