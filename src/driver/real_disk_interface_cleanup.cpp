// The clean-up of the real disk's hidden replacement files: a fixed table of the names pending,
// and the signal handlers that remove them all before the signal takes its course. The handlers
// allocate nothing and call only what a handler may (unlink, signal, raise).
#include "driver/real_disk_interface_cleanup.hpp"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

#ifdef ZENDREL_POSIX_FILES
#include <unistd.h>
#endif

namespace zendrel::real_disk {

std::string temporaryNameFor(const std::filesystem::path& target, std::minstd_rand& generator) {
    const std::string number = std::to_string(generator());
    std::string base = target.filename().string();
    const std::size_t added = 1 + 1 + number.size() + 4; // ".", ".", N, ".tmp"
    if (base.size() + added > longestName) {
        std::size_t keep = longestName - added;
        while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0U) == 0x80U) {
            --keep; // base[keep] continues a character: cut before the character it continues
        }
        base.resize(keep);
    }
    std::string name = ".";
    name += base;
    name += '.';
    name += number;
    name += ".tmp";
    return (target.parent_path() / name).string();
}

namespace {

// One pending name: `set` says whether `name` holds one. A slot is filled and emptied only with
// the interruptions held (where the system can hold them), and `set` is written after the name
// and before it is reused, so a handler never reads half a name.
struct PendingSlot {
    char name[pendingNameRoom];
    volatile std::sig_atomic_t set;
};

PendingSlot pending[pendingSlots];

// Removes every pending name: from a signal handler, so nothing here allocates.
void removeEveryPending() {
    for (PendingSlot& slot : pending) {
        if (slot.set != 0) {
#ifdef ZENDREL_POSIX_FILES
            ::unlink(slot.name);
#else
            std::remove(slot.name);
#endif
        }
    }
}

} // namespace

int rememberPending(const std::string& name) {
    if (name.size() >= pendingNameRoom) {
        return -1;
    }
    for (std::size_t i = 0; i < pendingSlots; ++i) {
        if (pending[i].set == 0) {
            std::memcpy(pending[i].name, name.c_str(), name.size() + 1);
            std::atomic_signal_fence(std::memory_order_seq_cst);
            pending[i].set = 1;
            return static_cast<int>(i);
        }
    }
    return -1;
}

void forgetPending(int slot) {
    if (slot >= 0 && static_cast<std::size_t>(slot) < pendingSlots) {
        pending[slot].set = 0;
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
}

#ifdef ZENDREL_POSIX_FILES

namespace {

// Every signal whose default action ends the process (whether or not with a core dump). Those
// whose default is to stop the process or to do nothing are left out, and so are KILL and STOP,
// which cannot be caught; the real-time signals, which end it too, are added where they exist.
constexpr int interruptions[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
#if defined(SIGPOLL) && defined(__linux__)
    SIGPOLL, // SIGIO: it ends the process on Linux, and is ignored by default on the BSDs
#endif
};

// Calls `use` with every signal number the handlers are installed for and held off.
template <typename Use> void forEachInterruption(Use use) {
    for (const int signalNumber : interruptions) {
        use(signalNumber);
    }
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
        use(signalNumber);
    }
#endif
}

extern "C" void removePendingAndResignal(int signalNumber) {
    removeEveryPending();
    // Blocked until the handler returns, then delivered with the default action.
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

} // namespace

// For each of those signals that still has its default action: one that is ignored (as SIGPIPE
// and SIGXFSZ are by the command) stays ignored, and one that has a handler of its own (a
// sanitizer's, a debugger's) keeps it.
void removePendingOnInterruption() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    forEachInterruption([](int signalNumber) {
        struct sigaction previous = {};
        if (::sigaction(signalNumber, nullptr, &previous) == 0 &&
            (previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_DFL) {
            struct sigaction action = {};
            action.sa_handler = removePendingAndResignal;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            ::sigaction(signalNumber, &action, nullptr);
        }
    });
}

InterruptionsHeld::InterruptionsHeld() {
    sigset_t held;
    sigemptyset(&held);
    forEachInterruption([&held](int signalNumber) { sigaddset(&held, signalNumber); });
    ::sigprocmask(SIG_BLOCK, &held, &previous_);
}

InterruptionsHeld::~InterruptionsHeld() {
    ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

#else

namespace {

// Without the system's own calls: each signal the C library delivers that ends the process
// (SIGINT, SIGTERM, SIGABRT and, on Windows, SIGBREAK).
extern "C" void removePendingAndResignal(int signalNumber) {
    removeEveryPending();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

} // namespace

void removePendingOnInterruption() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    for (const int signalNumber : {SIGINT, SIGTERM, SIGABRT}) {
        std::signal(signalNumber, removePendingAndResignal);
    }
#ifdef SIGBREAK
    std::signal(SIGBREAK, removePendingAndResignal);
#endif
}

// The C library cannot hold a signal off.
InterruptionsHeld::InterruptionsHeld() = default;
InterruptionsHeld::~InterruptionsHeld() = default;

#endif

} // namespace zendrel::real_disk
