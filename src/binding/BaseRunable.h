#pragma once
// BaseRunable: a task for a RunableThread. The poster fills in the public fields, then hands the
// task to post(); from then on the RunableThread owns it. Each time the task's period has passed,
// the thread's timer queues a clone() of it, and its worker calls run() on that clone.
//
// Contract for subclasses:
// - isValid(): whether run() has something to call; the worker runs an invalid task as result 0.
// - clone(): a new task with every field copied (the buffer duplicated). It is called on the
//   timer thread under the thread's list lock, so it must be quick and must not post.
// - run(first, second, buffer, length): the work, on the worker thread; returns the result that a
//   synchronous post hands back. It may post further tasks and wait through the thread's waitFor.

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace keylume {

class RunableThread;

class BaseRunable {
public:
    virtual ~BaseRunable() = default;

    virtual bool isValid() const = 0;
    virtual std::unique_ptr<BaseRunable> clone() const = 0;
    virtual int run(std::int32_t first, std::int32_t second, const std::uint8_t* buffer,
                    std::int32_t length) = 0;

    // The arguments of run(): the buffer is passed as (data, size), or (nullptr, 0) when empty.
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::vector<std::uint8_t> buffer;
    // Milliseconds from (re)arming to the next run.
    std::uint32_t period = 0;
    // How many more times the task runs; -1 (any negative value) runs it until the thread stops.
    std::int32_t runsLeft = 1;
    // While this task waits in the timed list, the tasks behind it are not timed.
    bool blocking = false;
    // Non-zero: post() is synchronous, runs the task once and waits this many milliseconds for
    // its result.
    std::uint32_t waitLimit = 0;

protected:
    BaseRunable() = default;
    BaseRunable(const BaseRunable&) = default;
    BaseRunable& operator=(const BaseRunable&) = default;

private:
    friend class RunableThread;
    struct Completion;

    // The timer's state: when the period began; unset until the timer first sees the task.
    bool armed_ = false;
    std::chrono::steady_clock::time_point armedAt_{};
    // Shared by the poster of a synchronous post and every clone, so a result that arrives after
    // the poster gave up lands in memory that is still alive.
    std::shared_ptr<Completion> completion_;
};

} // namespace keylume
