#include "driver/real_console.hpp"

#include <gtest/gtest.h>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <unistd.h>
#define ZENDREL_POSIX_TESTS 1
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace zendrel {
namespace {

#ifdef ZENDREL_POSIX_TESTS

// Standard input or output taken by another descriptor for the life of the object (or closed,
// for -1), and given back after. GoogleTest writes to standard output too: a test checks what it
// saw once the descriptor is back.
class HeldDescriptor {
  public:
    HeldDescriptor(int standard, int replacement) : standard_(standard), saved_(::dup(standard)) {
        std::fflush(stdout);
        std::cout.flush();
        if (replacement < 0) {
            ::close(standard_);
        } else {
            ::dup2(replacement, standard_);
        }
    }
    ~HeldDescriptor() {
        ::dup2(saved_, standard_);
        ::close(saved_);
    }
    HeldDescriptor(const HeldDescriptor&) = delete;
    HeldDescriptor& operator=(const HeldDescriptor&) = delete;
    HeldDescriptor(HeldDescriptor&&) = delete;
    HeldDescriptor& operator=(HeldDescriptor&&) = delete;

    // Takes another descriptor while held.
    void replace(int replacement) const { ::dup2(replacement, standard_); }

  private:
    int standard_;
    int saved_;
};

// A pipe whose ends close with it; either may be closed early.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int ends[2] = {-1, -1};
        if (::pipe(ends) == 0) {
            read = ends[0];
            write = ends[1];
            // Reading an empty pipe gives EAGAIN instead of waiting.
            ::fcntl(read, F_SETFL, ::fcntl(read, F_GETFL) | O_NONBLOCK);
        }
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    Pipe(Pipe&&) = delete;
    Pipe& operator=(Pipe&&) = delete;

    void closeRead() {
        if (read >= 0) {
            ::close(read);
            read = -1;
        }
    }
    void closeWrite() {
        if (write >= 0) {
            ::close(write);
            write = -1;
        }
    }
    // Whatever has arrived so far.
    [[nodiscard]] std::string arrived() const {
        std::string text;
        char buffer[512];
        for (;;) {
            const ssize_t got = ::read(read, buffer, sizeof buffer);
            if (got <= 0) {
                return text;
            }
            text.append(buffer, static_cast<std::size_t>(got));
        }
    }
};

// A terminal's two ends (a pseudo-terminal), closed with it; both -1 where the system gives none.
struct Terminal {
    int main = -1;
    int side = -1;
    Terminal() {
        main = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (main < 0 || ::grantpt(main) != 0 || ::unlockpt(main) != 0) {
            return;
        }
        const char* name = ::ptsname(main);
        side = name == nullptr ? -1 : ::open(name, O_RDWR | O_NOCTTY);
    }
    ~Terminal() {
        for (const int end : {main, side}) {
            if (end >= 0) {
                ::close(end);
            }
        }
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    Terminal(Terminal&&) = delete;
    Terminal& operator=(Terminal&&) = delete;
};

// The colour follows standard error, where the diagnostics go: a terminal on standard output
// alone is no reason to colour them, and a terminal on standard error is one whatever standard
// output is. The environment's NO_COLOR and TERM are read as they are.
TEST(StandardErrorEnvironment, SaysWhetherStandardErrorIsATerminal) {
    const Terminal terminal;
    if (terminal.side < 0) {
        GTEST_SKIP() << "no pseudo-terminal on this system";
    }
    const Pipe pipe;
    {
        const HeldDescriptor output(STDOUT_FILENO, terminal.side);
        const HeldDescriptor error(STDERR_FILENO, pipe.write);
        EXPECT_FALSE(standardErrorEnvironment().errorIsTerminal);
    }
    {
        const HeldDescriptor output(STDOUT_FILENO, pipe.write);
        const HeldDescriptor error(STDERR_FILENO, terminal.side);
        EXPECT_TRUE(standardErrorEnvironment().errorIsTerminal);
    }
    const char* term = std::getenv("TERM");
    const TerminalEnvironment environment = standardErrorEnvironment();
    EXPECT_EQ(environment.term.has_value(), term != nullptr);
    if (term != nullptr) {
        EXPECT_EQ(*environment.term, term);
    }
}

// Each line goes out when it ends, the rest when flushed; a write that succeeds leaves sync
// reporting success.
TEST(ConsoleOutput, WritesEachLineWhenItEndsAndTheRestWhenFlushed) {
    Pipe pipe;
    ASSERT_GE(pipe.read, 0);
    std::vector<std::string> seen;
    int synced = -1;
    int error = -1;
    bool good = false;
    {
        const HeldDescriptor held(STDOUT_FILENO, pipe.write);
        ConsoleOutput output;
        std::ostream console(&output);
        console << "first line\n";
        seen.push_back(pipe.arrived());
        console << "second ";
        seen.push_back(pipe.arrived());
        console << "part\n";
        seen.push_back(pipe.arrived());
        console << std::string(300, 'x');
        seen.push_back(pipe.arrived());
        console.flush();
        seen.push_back(pipe.arrived());
        console << "tail";
        synced = output.pubsync();
        seen.push_back(pipe.arrived());
        synced = synced == 0 ? output.pubsync() : synced; // nothing pending: still a success
        error = output.error();
        good = console.good();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"first line\n", "", "second part\n", "",
                                              std::string(300, 'x'), "tail"}));
    EXPECT_EQ(synced, 0);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(good);
}

// Standard output that cannot be written: the failed write is seen whichever way it is made (the
// end of a line, a flush of the ostream, a sync of the buffer), the system's error number is kept,
// and every later write fails too, even once the descriptor could take it.
TEST(ConsoleOutput, AFailedWriteIsSeenAndEveryLaterOneFails) {
    prepareProcess(); // as main does: a pipe without a reader gives EPIPE, not SIGPIPE
    struct Target {
        const char* name;
        int error;
    };
    std::vector<Target> targets = {{"a pipe without a reader", EPIPE},
                                   {"a closed descriptor", EBADF}};
    if (::access("/dev/full", W_OK) == 0) {
        targets.push_back({"/dev/full", ENOSPC});
    }
    enum class Way { LineEnd, Flush, Sync };
    for (const Target& target : targets) {
        for (const Way way : {Way::LineEnd, Way::Flush, Way::Sync}) {
            Pipe readerless;
            readerless.closeRead();
            const int full = target.error == ENOSPC ? ::open("/dev/full", O_WRONLY) : -1;
            const int failing = target.error == EPIPE ? readerless.write : full;
            Pipe later; // a good pipe the descriptor is given once the write has failed
            bool goodBefore = false;
            bool goodAfter = true;
            int synced = 0;
            int error = 0;
            std::streamsize laterWrite = -1;
            int laterSync = 0;
            {
                HeldDescriptor held(STDOUT_FILENO, failing);
                ConsoleOutput output;
                std::ostream console(&output);
                console << "no line end yet";
                goodBefore = console.good();
                switch (way) {
                case Way::LineEnd:
                    console << " and now one\n";
                    synced = output.pubsync();
                    break;
                case Way::Flush:
                    console.flush();
                    synced = output.pubsync();
                    break;
                case Way::Sync:
                    synced = output.pubsync();
                    console << "more\n";
                    break;
                }
                goodAfter = console.good();
                error = output.error();
                held.replace(later.write);
                laterWrite = output.sputn("later line\n", 11);
                laterSync = output.pubsync();
            }
            if (full >= 0) {
                ::close(full);
            }
            const auto label =
                std::string(target.name) + " " + std::to_string(static_cast<int>(way));
            EXPECT_TRUE(goodBefore) << label;
            EXPECT_FALSE(goodAfter) << label;
            EXPECT_EQ(synced, -1) << label;
            EXPECT_EQ(error, target.error) << label;
            EXPECT_EQ(laterWrite, 0) << label;
            EXPECT_EQ(laterSync, -1) << label;
            EXPECT_EQ(later.arrived(), "") << label;
        }
    }
}

// Standard input read whole through a buffer smaller than a line; its end is only the end.
TEST(ConsoleInput, ReadsLinesToTheEndWithoutAnError) {
    Pipe pipe;
    ASSERT_GE(pipe.write, 0);
    const std::string longLine(1000, 'L');
    const std::string text = "1000\n" + longLine + "\nlast";
    ASSERT_EQ(::write(pipe.write, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    pipe.closeWrite();
    ::fcntl(pipe.read, F_SETFL, ::fcntl(pipe.read, F_GETFL) & ~O_NONBLOCK);
    std::vector<std::string> lines;
    bool bad = true;
    bool ended = false;
    int error = -1;
    {
        const HeldDescriptor held(STDIN_FILENO, pipe.read);
        ConsoleInput input;
        std::istream keyboard(&input);
        std::string line;
        while (std::getline(keyboard, line)) {
            lines.push_back(line);
        }
        bad = keyboard.bad();
        ended = keyboard.eof();
        error = input.error();
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"1000", longLine, "last"}));
    EXPECT_FALSE(bad);
    EXPECT_TRUE(ended);
    EXPECT_EQ(error, 0);
}

// Standard input that cannot be read (a directory, a closed descriptor, one open for writing
// only, as prepareProcess leaves a closed one): the istream turns bad, not merely at its end, the
// system's error number is kept, and later reads fail too, even once there is something to read.
TEST(ConsoleInput, AFailedReadTurnsTheStreamBadAndEveryLaterOneFails) {
    struct Target {
        const char* name;
        int descriptor;
        int error;
    };
    const int directory = ::open(".", O_RDONLY);
    const int writeOnly = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(directory, 0);
    ASSERT_GE(writeOnly, 0);
    const std::vector<Target> targets = {{"a directory", directory, EISDIR},
                                         {"a closed descriptor", -1, EBADF},
                                         {"a write-only descriptor", writeOnly, EBADF}};
    for (const Target& target : targets) {
        Pipe later;
        ASSERT_EQ(::write(later.write, "17\n", 3), 3);
        bool bad = false;
        int error = 0;
        bool laterBad = false;
        std::string laterLine = "unread";
        {
            HeldDescriptor held(STDIN_FILENO, target.descriptor);
            ConsoleInput input;
            std::istream keyboard(&input);
            std::string line;
            std::getline(keyboard, line);
            bad = keyboard.bad();
            error = input.error();
            held.replace(later.read);
            std::istream again(&input);
            laterLine.clear();
            std::getline(again, laterLine);
            laterBad = again.bad();
        }
        EXPECT_TRUE(bad) << target.name;
        EXPECT_EQ(error, target.error) << target.name;
        EXPECT_TRUE(laterBad) << target.name;
        EXPECT_EQ(laterLine, "") << target.name;
    }
    ::close(directory);
    ::close(writeOnly);
}

#else

TEST(ConsoleOutput, NeedsPosixDescriptors) {
    GTEST_SKIP() << "the console tests hand standard input and output to descriptors of their own";
}

#endif

} // namespace
} // namespace zendrel
