/*
 * Runs work that other threads post, on one thread, in the order it was posted. The loop sleeps in
 * poll on an eventfd and on the signal descriptor. post and requestStop write to the eventfd to
 * wake it. The queue and the stop flag share one mutex.
 */
#include "cli/MainLoop.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace keylume::cli {

MainLoop::MainLoop() {
    // If eventfd fails, wakeFd_ stays negative. wake then writes nothing, and poll skips a
    // negative descriptor, so only a caught signal can wake run().
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

MainLoop::~MainLoop() {
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

bool MainLoop::catchTerminationSignals() {
    return signals_.catchSignals();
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
    // Each write adds to the eventfd counter, and the single read in run() clears it; several
    // posts before the loop wakes cost one pass.
    if (wakeFd_ >= 0) [[maybe_unused]]
        auto n = ::write(wakeFd_, &one, sizeof one);
}

bool MainLoop::runPending() {
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            // stop_ is looked at only once the queue is empty, so work posted before requestStop
            // still runs.
            if (work_.empty())
                return stop_;
            work = std::move(work_.front());
            work_.pop_front();
        }
        // Runs outside the lock, so the work may itself call post or requestStop without
        // deadlocking.
        work();
    }
}

void MainLoop::discardPending() {
    // Declared before the lock, so the dropped callables are destroyed after the mutex is
    // released.
    std::deque<std::function<void()>> dropped;
    std::lock_guard lock(mutex_);
    dropped.swap(work_);
}

int MainLoop::run() {
    for (;;) {
        if (runPending())
            return 0;
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {signals_.descriptor(), POLLIN, 0}};
        int count = signals_.descriptor() >= 0 ? 2 : 1;
        // An interrupted poll falls through and the loop goes round again.
        if (::poll(fds, count, -1) < 0 && errno != EINTR)
            return 0; // cannot wait: end rather than spin
        if (fds[0].revents & POLLIN) {
            uint64_t value;
            [[maybe_unused]] auto n = ::read(wakeFd_, &value, sizeof value);
        }
        // take returning 0 means no caught signal was read, so the loop keeps running.
        if (count == 2 && (fds[1].revents & POLLIN))
            if (int signal = signals_.take())
                return signal;
    }
}

} // namespace keylume::cli
