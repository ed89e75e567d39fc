#pragma once
// A manual-reset event for stop requests: once set it stays set, and every wait on it ends at once,
// until it is reset. The worker threads share one with the code they run, so a long wait inside a
// run function ends the moment the thread is told to stop.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace keylume {

class StopEvent {
public:
    using Clock = std::chrono::steady_clock;

    // Wakes every waiter; later waits return at once until reset().
    void set();
    void reset();
    bool isSet() const;

    // Waits until the event is set or `timeout` has passed. True when the event is set.
    bool waitFor(std::chrono::milliseconds timeout) const;
    // Waits until the event is set or `deadline` has come. True when the event is set.
    bool waitUntil(Clock::time_point deadline) const;
    // Waits without limit until the event is set.
    void wait() const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    bool set_ = false;
};

} // namespace keylume
