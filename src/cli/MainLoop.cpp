#include "cli/MainLoop.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace keylume::cli {

MainLoop::MainLoop() {
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

MainLoop::~MainLoop() {
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
    if (signalFd_ >= 0)
        ::close(signalFd_);
}

bool MainLoop::catchTerminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    if (::pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0)
        return false;
    signalFd_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    return signalFd_ >= 0;
}

void MainLoop::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    wake();
}

void MainLoop::requestStop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake();
}

void MainLoop::wake() {
    uint64_t one = 1;
    if (wakeFd_ >= 0) [[maybe_unused]]
        auto n = ::write(wakeFd_, &one, sizeof one);
}

bool MainLoop::runPending() {
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            if (work_.empty())
                return stop_;
            work = std::move(work_.front());
            work_.pop_front();
        }
        work();
    }
}

void MainLoop::discardPending() {
    std::deque<std::function<void()>> dropped;
    std::lock_guard lock(mutex_);
    dropped.swap(work_);
}

int MainLoop::run() {
    for (;;) {
        if (runPending())
            return 0;
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {signalFd_, POLLIN, 0}};
        int count = signalFd_ >= 0 ? 2 : 1;
        if (::poll(fds, count, -1) < 0 && errno != EINTR)
            return 0; // cannot wait: end rather than spin
        if (fds[0].revents & POLLIN) {
            uint64_t value;
            [[maybe_unused]] auto n = ::read(wakeFd_, &value, sizeof value);
        }
        if (count == 2 && (fds[1].revents & POLLIN)) {
            signalfd_siginfo info{};
            if (::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
                return static_cast<int>(info.ssi_signo);
        }
    }
}

} // namespace keylume::cli
