#pragma once
// What an EasyThread offers the run function it calls: the user lock for data shared with other
// threads, waits that end the moment the thread is told to stop, the stop test, and one pair of
// user data.

#include <chrono>
#include <cstdint>

namespace keylume {

class IEasyThread {
public:
    // A wait limit that means "no limit".
    static constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

    virtual ~IEasyThread() = default;

    // The user lock: a plain (not recursive) mutex that the run function shares with the rest of
    // the program. Also makes the interface BasicLockable, so std::lock_guard works on it.
    virtual void lock() = 0;
    virtual void unlock() = 0;

    // Waits up to `ms` milliseconds (kInfinite: without limit). Ends early when stop is requested
    // and at once when it was already requested. True when it ended because of a stop request.
    virtual bool waitFor(std::uint32_t ms) = 0;
    // The same against an absolute deadline on the steady clock, so repeated waits do not drift.
    virtual bool waitUntil(std::chrono::steady_clock::time_point deadline) = 0;

    // True when the calling thread is not (or no longer) the object's running thread, that is
    // when stop has been requested, or when asked from any other thread.
    virtual bool isStopping() const = 0;

    // One pointer and one 32-bit value for the run function's users. Meant to be set once before
    // the thread first starts; a later call replaces both.
    virtual void setUserData(void* pointer, std::int32_t value) = 0;
    virtual void* userPointer() const = 0;
    virtual std::int32_t userValue() const = 0;
};

} // namespace keylume
