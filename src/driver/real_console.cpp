#include "driver/real_console.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ios>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <unistd.h>
#define ZENDREL_POSIX_CONSOLE 1
#endif

namespace zendrel {

namespace {

#ifdef ZENDREL_POSIX_CONSOLE

// Reads up to `size` bytes of standard input; -1 with errno set on failure.
long readInput(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, size);
        // A signal that interrupts the wait is no failure: the read is made again.
        if (got >= 0 || errno != EINTR) {
            return static_cast<long>(got);
        }
    }
}

// Writes all of `text` to standard output; false with errno set on failure.
bool writeOutput(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // A write may take only part: after 100 of 300 bytes the next starts at offset 100. Empty
        // text makes no call and succeeds.
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

#else

long readInput(char* buffer, std::size_t size) {
    const std::size_t got = std::fread(buffer, 1, size, stdin);
    if (got == 0 && std::ferror(stdin) != 0) {
        // With errno left at 0, underflow would take the -1 for the end of input.
        if (errno == 0) {
            errno = EIO;
        }
        return -1;
    }
    return static_cast<long>(got);
}

bool writeOutput(const std::string& text) {
    errno = 0;
    const bool written =
        std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    if (!written && errno == 0) {
        errno = EIO;
    }
    return written;
}

#endif

} // namespace

void prepareProcess() {
#ifdef ZENDREL_POSIX_CONSOLE
    // Each closed descriptor is taken by the lowest free number, which is its own, since the
    // lower ones are open by then.
    for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
            const int held = ::open("/dev/null", descriptor == STDIN_FILENO ? O_WRONLY : O_RDONLY);
            // If holding descriptor 0 failed, the open for 1 returns 0, in the wrong mode: it is
            // given back.
            if (held != descriptor && held >= 0) {
                ::close(held);
            }
        }
    }
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

TerminalEnvironment standardErrorEnvironment() {
    TerminalEnvironment environment;
#ifdef ZENDREL_POSIX_CONSOLE
    environment.errorIsTerminal = ::isatty(STDERR_FILENO) == 1;
    environment.outputIsTerminal = ::isatty(STDOUT_FILENO) == 1;
#endif
    if (const char* noColor = std::getenv("NO_COLOR")) {
        environment.noColor = noColor;
    }
    if (const char* term = std::getenv("TERM")) {
        environment.term = term;
    }
    return environment;
}

std::string libraryPathVariable() {
    const char* value = std::getenv("ZENDREL_LIBRARY_PATH");
    return value != nullptr ? std::string(value) : std::string();
}

ConsoleInput::int_type ConsoleInput::underflow() {
    if (error_ == 0) {
        const long got = readInput(buffer_, sizeof buffer_);
        if (got > 0) {
            setg(buffer_, buffer_, buffer_ + got);
            // to_int_type keeps a byte 0xFF apart from eof.
            return traits_type::to_int_type(buffer_[0]);
        }
        if (got < 0) {
            error_ = errno;
        }
    }
    if (error_ != 0) {
        throw std::ios_base::failure(std::strerror(error_));
    }
    return traits_type::eof();
}

ConsoleOutput::int_type ConsoleOutput::overflow(int_type c) {
    // No put area is ever set, so each single character arrives here; eof carries none and writes
    // nothing.
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return traits_type::not_eof(c);
    }
    const char text = traits_type::to_char_type(c);
    return xsputn(&text, 1) == 1 ? c : traits_type::eof();
}

std::streamsize ConsoleOutput::xsputn(const char* text, std::streamsize count) {
    if (error_ != 0) {
        return 0;
    }
    const auto size = static_cast<std::size_t>(count);
    pending_.append(text, size);
    // A line end anywhere sends all that is pending: "a\nb" goes out whole, "b" included.
    if (std::memchr(text, '\n', size) != nullptr && !writePending()) {
        return 0;
    }
    return count;
}

int ConsoleOutput::sync() {
    return error_ == 0 && writePending() ? 0 : -1;
}

bool ConsoleOutput::writePending() {
    const bool written = writeOutput(pending_);
    if (!written) {
        error_ = errno != 0 ? errno : EIO;
    }
    // Dropped after a failure too, since part of it may already be out.
    pending_.clear();
    return written;
}

} // namespace zendrel
