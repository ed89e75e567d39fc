#pragma once
// RunableThread: runs posted tasks on a worker thread, each time their period has passed.
//
// Two threads: the timer keeps the timed list of posted tasks and, whenever a task's period has
// passed, queues a clone of it for the worker; the worker runs the queued clones one after the
// other in the order they were queued. Both sleep while there is nothing to do: the timer until
// the earliest task is due or a post or stop arrives, the worker until work or stop arrives.
//
// Contract:
// - post() may be called before start() and from any thread, a running task included; tasks
//   posted before start() are armed when the timer starts.
// - A task is armed when the timer first sees it (at once after a post to a running thread) and
//   runs when `period` ms have passed since. Each run takes one from runsLeft; a task whose
//   runsLeft reaches 0 leaves the timed list; a negative runsLeft repeats it until stop. A
//   repeating task's next period starts just after its run was queued (about 1 ms later), so two
//   runs never start less than `period` apart.
// - Tasks due at the same time are queued in timed-list order. The walk of the timed list stops
//   at a task with the blocking flag: tasks behind it are neither armed nor timed while it stays.
// - Tasks run outside the list lock; a long task holds back every queued task behind it. A task
//   that throws counts as result 0; the exception goes no further.
// - start(argument) creates whichever of the two threads is not running (resetting the stop
//   event first) and stores the argument; 0 when every needed thread was created, 1 otherwise.
// - stop() requests stop of both threads (isStopping() turns true, every waitFor ends at once),
//   waits for the timer and then the worker to end (a running task finishes first), then deletes
//   every task still waiting in either list without running it. A synchronous poster still
//   waiting then gets 0 at once. Called from a task, it requests stop and deletes the waiting
//   tasks but cannot wait for its own thread. Destruction stops.

#include "binding/IRunableThread.h"
#include "binding/StopEvent.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

namespace keylume {

class RunableThread final : public IRunableThread {
public:
    RunableThread() = default;
    ~RunableThread() override;
    RunableThread(const RunableThread&) = delete;
    RunableThread& operator=(const RunableThread&) = delete;

    int start(void* argument);
    void stop();

    void* argument() const { return argument_.load(); }
    // Tasks waiting for their period, and clones waiting for the worker.
    std::size_t timedCount() const;
    std::size_t queuedCount() const;

    // IRunableThread
    void lock() override { userLock_.lock(); }
    void unlock() override { userLock_.unlock(); }
    int post(std::unique_ptr<BaseRunable> task, bool atFront) override;
    bool waitFor(std::uint32_t ms) override;
    bool waitUntil(std::chrono::steady_clock::time_point deadline) override;
    bool isStopping() const override;
    void setUserData(void* pointer, std::int32_t value) override;
    void* userPointer() const override { return userPointer_.load(); }
    std::int32_t userValue() const override { return userValue_.load(); }

private:
    using TaskPtr = std::unique_ptr<BaseRunable>;

    void timerBody(std::uint64_t generation);
    void workerBody(std::uint64_t generation);
    void requestStop();
    void deleteWaitingTasks();
    bool calledFromOwnThread() const;

    std::atomic<void*> userPointer_{nullptr};
    std::atomic<std::int32_t> userValue_{0};
    std::atomic<void*> argument_{nullptr};
    std::mutex userLock_;

    // The list lock guards both lists; the two condition variables wake the timer (a post, a
    // stop) and the worker (queued work, a stop).
    mutable std::mutex listLock_;
    std::condition_variable timerWake_;
    std::condition_variable workerWake_;
    std::list<TaskPtr> timed_;
    std::deque<TaskPtr> work_;

    // Generations of the running threads (0: stop requested or not running); written under the
    // list lock so a sleeping thread cannot miss a stop.
    std::atomic<std::uint64_t> timerRunning_{0};
    std::atomic<std::uint64_t> workerRunning_{0};
    std::mutex controlLock_; // serialises start() and stop()
    std::thread timerThread_;
    std::thread workerThread_;
    StopEvent stopEvent_;
};

} // namespace keylume
