/*
 * Runs posted tasks on two threads: a timer thread that holds the timed list and queues a clone of
 * each task that falls due, and a worker thread that runs those clones one at a time. One list
 * lock guards both lists and the two running generations, while start and stop from outside also
 * take a control lock. A thread leaves its loop once the stored generation no longer equals its
 * own. A post with a wait limit blocks on a shared completion until the worker finishes its task,
 * the limit passes, or stop clears the lists.
 */
#include "binding/RunableThread.h"

#include "binding/WorkerIdentity.h"

#include <new>
#include <optional>
#include <system_error>

namespace keylume {

// The result slot and done event of a synchronous post.
struct BaseRunable::Completion {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    int result = 0;

    void finish(int value) {
        {
            std::lock_guard lock(mutex);
            if (done)
                return;
            done = true;
            result = value;
        }
        cv.notify_all();
    }

    // The result, or 0 when `limitMs` passes first.
    int wait(std::uint32_t limitMs) {
        std::unique_lock lock(mutex);
        // A timeout returns 0 while the task may still be queued and run later.
        if (limitMs == IRunableThread::kInfinite)
            cv.wait(lock, [this] { return done; });
        else if (!cv.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return done; }))
            return 0;
        return result;
    }
};

namespace {
// A repeating task's next period starts this long after its run was queued, which also paces a
// repeating task of period 0.
constexpr auto kRearmDelay = std::chrono::milliseconds(1);
} // namespace

RunableThread::~RunableThread() {
    stop();
}

bool RunableThread::calledFromOwnThread() const {
    return worker::current.owner == this;
}

int RunableThread::start(void* argument) {
    if (calledFromOwnThread()) {
        // A thread of this object cannot wait for its own end, so it cannot replace itself.
        if (timerRunning_.load() == 0 || workerRunning_.load() == 0)
            return 1;
        argument_.store(argument);
        return 0;
    }
    std::lock_guard control(controlLock_);
    // Only a thread whose generation is 0 is relaunched; a live one keeps running, and only the
    // argument changes.
    const bool needTimer = timerRunning_.load() == 0;
    const bool needWorker = workerRunning_.load() == 0;
    if (needTimer || needWorker)
        stopEvent_.reset();

    // Joins a thread that was told to stop from inside, then starts a new one.
    auto launch = [this](std::thread& thread, std::atomic<std::uint64_t>& running,
                         void (RunableThread::*body)(std::uint64_t)) {
        // A thread stopped from inside was never joined. It must be joined before the assignment
        // below, since assigning to a joinable std::thread terminates.
        if (thread.joinable())
            thread.join();
        const auto generation = worker::newGeneration();
        {
            std::lock_guard lock(listLock_);
            // Stored before the thread exists, so its loop condition holds on its first check.
            running.store(generation);
        }
        try {
            thread = std::thread(body, this, generation);
        } catch (const std::system_error&) {
            std::lock_guard lock(listLock_);
            running.store(0);
            return false;
        }
        return true;
    };
    bool ok = true;
    if (needTimer)
        ok = launch(timerThread_, timerRunning_, &RunableThread::timerBody) && ok;
    if (needWorker)
        ok = launch(workerThread_, workerRunning_, &RunableThread::workerBody) && ok;
    argument_.store(argument);
    return ok ? 0 : 1;
}

void RunableThread::requestStop() {
    {
        // Zeroed under the same list lock the bodies wait with, so a body cannot miss the notify
        // between checking its generation and sleeping.
        std::lock_guard lock(listLock_);
        timerRunning_.store(0);
        workerRunning_.store(0);
    }
    timerWake_.notify_all();
    workerWake_.notify_all();
    stopEvent_.set();
}

void RunableThread::deleteWaitingTasks() {
    std::list<TaskPtr> timed;
    std::deque<TaskPtr> work;
    {
        std::lock_guard lock(listLock_);
        timed.swap(timed_);
        work.swap(work_);
    }
    // Synchronous posters of tasks that will never run get their answer now.
    for (auto& task : timed)
        if (task->completion_)
            task->completion_->finish(0);
    for (auto& task : work)
        if (task->completion_)
            task->completion_->finish(0);
    // The tasks are deleted here, outside the list lock.
}

void RunableThread::stop() {
    // Joining from a task thread would wait on itself. Here the threads are only told to stop; the
    // next start or stop from outside joins them.
    if (calledFromOwnThread()) {
        requestStop();
        deleteWaitingTasks();
        return;
    }
    std::lock_guard control(controlLock_);
    requestStop();
    if (timerThread_.joinable())
        timerThread_.join();
    if (workerThread_.joinable())
        workerThread_.join();
    // Run after the joins, so neither thread can move a task between the lists while they are
    // emptied.
    deleteWaitingTasks();
}

int RunableThread::post(std::unique_ptr<BaseRunable> task, bool atFront) {
    if (!task)
        return 0;
    std::shared_ptr<BaseRunable::Completion> completion;
    const auto waitLimit = task->waitLimit;
    if (waitLimit != 0) {
        try {
            completion = std::make_shared<BaseRunable::Completion>();
        } catch (const std::bad_alloc&) {
            // No result slot: the post goes on asynchronously.
        }
    }
    {
        std::lock_guard lock(listLock_);
        // A waited post runs once whatever runsLeft said, since its completion takes only one
        // result.
        if (completion)
            task->runsLeft = 0; // runs once
        task->completion_ = completion;
        task->armed_ = false;
        if (atFront)
            timed_.push_front(std::move(task));
        else
            timed_.push_back(std::move(task));
    }
    timerWake_.notify_all();
    return completion ? completion->wait(waitLimit) : 0;
}

void RunableThread::timerBody(std::uint64_t generation) {
    using Clock = std::chrono::steady_clock;
    worker::current = {this, generation};
    std::unique_lock lock(listLock_);
    while (timerRunning_.load() == generation) {
        const auto now = Clock::now();
        std::optional<Clock::time_point> nextDue;
        bool queued = false;
        for (auto it = timed_.begin(); it != timed_.end();) {
            BaseRunable& task = **it;
            if (!task.armed_) {
                task.armed_ = true;
                // A new task's period counts from the first pass that sees it: a task with period
                // 100 posted now first runs about 100 ms later.
                task.armedAt_ = now;
            }
            auto due = task.armedAt_ + std::chrono::milliseconds(task.period);
            if (now >= due) {
                // runsLeft 0 runs once and a positive n runs n times. A negative value is never
                // counted down, so the task repeats until stopped.
                if (task.runsLeft > 0)
                    --task.runsLeft;
                work_.push_back(task.clone());
                queued = true;
                if (task.runsLeft == 0) {
                    it = timed_.erase(it);
                    continue;
                }
                // With period 50, the next run is due about 51 ms after this queueing, because the
                // new period starts kRearmDelay later.
                task.armedAt_ = Clock::now() + kRearmDelay;
                due = task.armedAt_ + std::chrono::milliseconds(task.period);
            }
            if (!nextDue || due < *nextDue)
                nextDue = due;
            // Tasks after a blocking task are neither armed nor run in this pass, and stay that
            // way until the blocking task leaves the list.
            if (task.blocking)
                break;
            ++it;
        }
        if (queued)
            workerWake_.notify_one();
        if (nextDue)
            timerWake_.wait_until(lock, *nextDue);
        else
            timerWake_.wait(lock);
    }
    lock.unlock();
    worker::current = {};
}

void RunableThread::workerBody(std::uint64_t generation) {
    worker::current = {this, generation};
    std::unique_lock lock(listLock_);
    while (workerRunning_.load() == generation) {
        if (work_.empty()) {
            workerWake_.wait(lock);
            continue;
        }
        TaskPtr task = std::move(work_.front());
        work_.pop_front();
        // Unlocked while the task runs, so posts and the timer thread are not held up by a long
        // task.
        lock.unlock();
        int result = 0;
        // An invalid task is not run, yet its completion still finishes, with 0.
        if (task->isValid()) {
            const auto* data = task->buffer.empty() ? nullptr : task->buffer.data();
            try {
                result = task->run(task->first, task->second, data,
                                   static_cast<std::int32_t>(task->buffer.size()));
            } catch (...) {
                result = 0; // nothing may escape the thread: a throwing task counts as 0
            }
        }
        if (task->completion_)
            task->completion_->finish(result);
        task.reset();
        lock.lock();
    }
    lock.unlock();
    worker::current = {};
}

bool RunableThread::waitFor(std::uint32_t ms) {
    if (ms == kInfinite) {
        stopEvent_.wait();
        return true;
    }
    return stopEvent_.waitFor(std::chrono::milliseconds(ms));
}

bool RunableThread::waitUntil(std::chrono::steady_clock::time_point deadline) {
    return stopEvent_.waitUntil(deadline);
}

bool RunableThread::isStopping() const {
    const auto& me = worker::current;
    if (me.owner != this)
        return true;
    // Matching either stored generation counts as running; after requestStop both are 0, so every
    // caller is told to stop.
    return me.generation != workerRunning_.load() && me.generation != timerRunning_.load();
}

void RunableThread::setUserData(void* pointer, std::int32_t value) {
    userPointer_.store(pointer);
    userValue_.store(value);
}

std::size_t RunableThread::timedCount() const {
    std::lock_guard lock(listLock_);
    return timed_.size();
}

std::size_t RunableThread::queuedCount() const {
    std::lock_guard lock(listLock_);
    return work_.size();
}

} // namespace keylume
