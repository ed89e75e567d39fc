/*
 * Implements the stop event with one flag under a mutex and a condition variable; every wait
 * checks the flag under the lock, so a set made before a wait starts still ends it.
 */
#include "binding/StopEvent.h"

namespace keylume {

void StopEvent::set() {
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    // Notified after the lock is dropped, so woken waiters can take it at once.
    cv_.notify_all();
}

void StopEvent::reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool StopEvent::isSet() const {
    std::lock_guard lock(mutex_);
    return set_;
}

bool StopEvent::waitFor(std::chrono::milliseconds timeout) const {
    // A time-out too long for the clock's range counts as no limit.
    const auto now = Clock::now();
    if (timeout >=
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now)) {
        wait();
        return true;
    }
    return waitUntil(now + timeout);
}

bool StopEvent::waitUntil(Clock::time_point deadline) const {
    std::unique_lock lock(mutex_);
    return cv_.wait_until(lock, deadline, [this] { return set_; });
}

void StopEvent::wait() const {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return set_; });
}

} // namespace keylume
