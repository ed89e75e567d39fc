#pragma once
// What a RunableThread offers the code around its tasks: the user lock, posting tasks, waits that
// end the moment the thread is told to stop, the stop test, and one pair of user data.

#include "binding/BaseRunable.h"

#include <chrono>
#include <cstdint>
#include <memory>

namespace keylume {

class IRunableThread {
public:
    // A wait limit that means "no limit".
    static constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

    virtual ~IRunableThread() = default;

    // The user lock: a plain (not recursive) mutex; BasicLockable.
    virtual void lock() = 0;
    virtual void unlock() = 0;

    // Hands `task` to the timed list, at the front or at the back; the thread owns it from then
    // on. Asynchronous posts return 0. A task with a wait limit is run once and the call waits up
    // to that limit for its result, which it returns; it returns 0 when the limit passes first
    // or the thread is stopped before the task ran. A null task is ignored (0).
    virtual int post(std::unique_ptr<BaseRunable> task, bool atFront) = 0;

    // Waits up to `ms` milliseconds (kInfinite: without limit); ends early, or at once, when stop
    // is requested. True when it ended because of a stop request.
    virtual bool waitFor(std::uint32_t ms) = 0;
    virtual bool waitUntil(std::chrono::steady_clock::time_point deadline) = 0;

    // True unless called from the object's running worker thread (or timer thread) that has not
    // been told to stop.
    virtual bool isStopping() const = 0;

    virtual void setUserData(void* pointer, std::int32_t value) = 0;
    virtual void* userPointer() const = 0;
    virtual std::int32_t userValue() const = 0;
};

} // namespace keylume
