/*
 * Turns SIGINT and SIGTERM into reads on a signalfd. catchSignals blocks both and opens a
 * non-blocking descriptor for them, take reads one pending signal, and the destructor closes the
 * descriptor.
 */
#include "app/TerminationSignals.h"

#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace keylume {

TerminationSignals::~TerminationSignals() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool TerminationSignals::catchSignals() {
    // A second call keeps the descriptor already open.
    if (fd_ >= 0)
        return true;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    if (::pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0)
        return false;
    fd_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd_ < 0) {
        ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr); // uncaught, they must still end the program
        return false;
    }
    return true;
}

int TerminationSignals::take() {
    if (fd_ < 0)
        return 0;
    signalfd_siginfo info{};
    // A short or failed read, such as EAGAIN when nothing waits, gives 0.
    if (::read(fd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info))
        return 0;
    return static_cast<int>(info.ssi_signo);
}

} // namespace keylume
