/*
 * Tests RunableThread, which runs tasks one at a time from a timed list and a queue, and
 * ThreadRunable, a task that calls a member function of an object with its own arguments and
 * buffer. Tasks carry a period in milliseconds, a run count (1 for once, -1 for endless), a
 * blocking flag that holds back later tasks, and a waitLimit that makes post() wait for the run
 * and return its result. Recorder's members serve as task bodies and log which tasks ran, when,
 * and how many ran at once. stop() must drop every waiting task and wake both running waits and
 * synchronous posters.
 */
#include "binding/RunableThread.h"
#include "binding/ThreadRunable.h"

#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace keylume;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using keylume::test_support::eventually;

namespace {

// The object whose member functions the tasks call; records each run.
struct Recorder {
    // Must be set before any task is built, since task() and postFollowUp hand it to each
    // ThreadRunable and waitForStop calls through it.
    RunableThread* thread = nullptr;
    std::mutex mutex;
    std::vector<int> order;
    std::vector<Clock::time_point> times;
    std::atomic<int> active{0}, maxActive{0};

    int note(std::int32_t first, std::int32_t, const std::uint8_t*, std::int32_t) {
        // Tracks the most runs that overlapped. The loop raises maxActive to now unless a larger
        // value is already stored, and compare_exchange_weak reloads seen each time it fails.
        const int now = ++active;
        int seen = maxActive;
        while (now > seen && !maxActive.compare_exchange_weak(seen, now)) {
        }
        {
            std::lock_guard lock(mutex);
            order.push_back(first);
            times.push_back(Clock::now());
        }
        // The pause keeps this run active long enough for an overlapping run to be counted.
        std::this_thread::sleep_for(1ms);
        --active;
        // Doubling lets a synchronous post show the run's own result; for example, 21 gives 42.
        return first * 2;
    }

    // Both readers lock because the worker appends to order from its own thread.
    int count(int first) {
        std::lock_guard lock(mutex);
        return static_cast<int>(std::count(order.begin(), order.end(), first));
    }
    std::vector<int> runs() {
        std::lock_guard lock(mutex);
        return order;
    }

    // Waits until the thread is told to stop, as a long task would.
    std::atomic<bool> waiting{false}, stoppingBefore{true}, stoppingAfter{false};
    int waitForStop(std::int32_t, std::int32_t, const std::uint8_t*, std::int32_t) {
        stoppingBefore = thread->isStopping();
        waiting = true;
        // Returns only once stop() is called, so stoppingBefore false and stoppingAfter true show
        // isStopping flipped during the wait. The default of true for stoppingBefore makes a run
        // that never got here fail the test.
        thread->waitFor(IRunableThread::kInfinite);
        stoppingAfter = thread->isStopping();
        return 0;
    }

    // Holds the worker until the test lets it go.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    int hold(std::int32_t, std::int32_t, const std::uint8_t*, std::int32_t) {
        waiting = true;
        released.wait();
        return 0;
    }

    // Posts a follow-up task from inside a run.
    int postFollowUp(std::int32_t first, std::int32_t, const std::uint8_t*, std::int32_t) {
        auto next = std::make_unique<ThreadRunable<Recorder>>(thread, this, &Recorder::note);
        next->first = first + 1;
        // Posted from the worker itself, so post() must work while a run is in progress.
        thread->post(std::move(next), false);
        return 0;
    }

    int fail(std::int32_t, std::int32_t, const std::uint8_t*, std::int32_t) {
        // Checks that a throw out of a run is caught by the worker.
        throw std::runtime_error("task failed");
    }

    int sum(std::int32_t, std::int32_t, const std::uint8_t* buffer, std::int32_t length) {
        int total = 0;
        // With buffer {1, 2, 3} and length 3, the sum is 6.
        for (int i = 0; i < length; ++i)
            total += buffer[i];
        return total;
    }
};

using Task = ThreadRunable<Recorder>;

// Builds a task with the given first argument, period and runsLeft; member defaults to note.
std::unique_ptr<Task> task(Recorder& r, int first, std::uint32_t period, int runs,
                           Task::Member member = &Recorder::note) {
    auto t = std::make_unique<Task>(r.thread, &r, member);
    t->first = first;
    t->period = period;
    t->runsLeft = runs;
    return t;
}

} // namespace

TEST(RunableThread, OneShotTaskRunsOnceAfterItsPeriodAndLeavesBothLists) {
    RunableThread thread;
    Recorder r;
    r.thread = &thread;
    // As at start-up: posted before the thread starts.
    const auto posted = Clock::now();
    // A post without a waitLimit returns 0 at once, even before start().
    EXPECT_EQ(thread.post(task(r, 1, 2000, 1), false), 0);
    ASSERT_EQ(thread.start(nullptr), 0);
    ASSERT_TRUE(eventually([&] { return r.count(1) == 1; }, 20s));
    const auto after = [&] {
        std::lock_guard lock(r.mutex);
        return r.times.at(0) - posted;
    }();
    // The period delays even the first run by at least 2000 ms; the upper bound is wide to allow
    // for slow machines.
    EXPECT_GE(after, 2000ms);
    EXPECT_LT(after, 10000ms);
    EXPECT_TRUE(eventually([&] { return thread.timedCount() == 0 && thread.queuedCount() == 0; }));
    // After both lists empty, a further wait shows that a one-shot task is not run again.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(r.count(1), 1);
}

TEST(RunableThread, EndlessTaskRepeatsNoSoonerThanItsPeriodUntilStop) {
    // Records when the timer queues each run (clone() is called then) and when it runs.
    struct Log {
        std::mutex mutex;
        std::vector<Clock::time_point> queued, ran;
    };
    struct Timed final : BaseRunable {
        std::shared_ptr<Log> log = std::make_shared<Log>();
        bool isValid() const override { return true; }
        // The worker clones the task each time a run falls due, so the queued times mark when the
        // timer fired.
        std::unique_ptr<BaseRunable> clone() const override {
            std::lock_guard lock(log->mutex);
            log->queued.push_back(Clock::now());
            return std::make_unique<Timed>(*this);
        }
        int run(std::int32_t, std::int32_t, const std::uint8_t*, std::int32_t) override {
            std::lock_guard lock(log->mutex);
            log->ran.push_back(Clock::now());
            return 0;
        }
    };
    auto t = std::make_unique<Timed>();
    t->period = 100;
    t->runsLeft = -1;
    const auto log = t->log;
    const auto ran = [&] {
        std::lock_guard lock(log->mutex);
        return log->ran.size();
    };

    RunableThread thread;
    ASSERT_EQ(thread.start(nullptr), 0);
    const auto posted = Clock::now();
    thread.post(std::move(t), false);
    ASSERT_TRUE(eventually([&] { return ran() >= 4; }));
    // Once stop() returns, the timed list is empty and no run happens in the next 150 ms.
    thread.stop();
    EXPECT_EQ(thread.timedCount(), 0u);
    const auto count = ran();
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(ran(), count);

    std::lock_guard lock(log->mutex);
    ASSERT_FALSE(log->queued.empty());
    // The gaps are measured between timer firings, not runs, so queueing delays do not blur them.
    // The first firing comes at least one period after the post.
    EXPECT_GE(log->queued[0] - posted, 100ms);
    for (std::size_t i = 1; i < log->queued.size(); ++i)
        EXPECT_GE(log->queued[i] - log->queued[i - 1], 100ms) << "run " << i;
}

TEST(RunableThread, TasksDueTogetherRunInTimedListOrderOneAtATime) {
    for (std::uint32_t period : {0u, 30u}) {
        RunableThread thread;
        Recorder r;
        r.thread = &thread;
        thread.post(task(r, 1, period, 1), false);
        thread.post(task(r, 2, period, 1), false);
        // Posting with true puts task 3 at the front of the timed list, so with equal periods the
        // order is 3, 1, 2, 4 for both period 0 and period 30.
        thread.post(task(r, 3, period, 1), true);
        thread.post(task(r, 4, period, 1), false);
        ASSERT_EQ(thread.start(nullptr), 0);
        ASSERT_TRUE(eventually([&] { return r.runs().size() == 4; }));
        EXPECT_EQ(r.runs(), (std::vector<int>{3, 1, 2, 4})) << "period " << period;
        // At most one note() was active at any moment.
        EXPECT_EQ(r.maxActive, 1);
    }
}

TEST(RunableThread, BlockingEndlessTaskHoldsBackEveryTaskBehindIt) {
    RunableThread thread;
    Recorder r;
    r.thread = &thread;
    auto blocker = task(r, 1, 5, -1);
    blocker->blocking = true;
    thread.post(std::move(blocker), false);
    // Task 2 sits behind the endless blocker and never runs, while task 3, posted in front of it,
    // runs once.
    thread.post(task(r, 2, 0, 1), false); // behind it
    thread.post(task(r, 3, 0, 1), true);  // in front of it
    ASSERT_EQ(thread.start(nullptr), 0);
    ASSERT_TRUE(eventually([&] { return r.count(1) >= 5; }));
    EXPECT_EQ(r.count(3), 1);
    EXPECT_EQ(r.count(2), 0);
    // The 2 here are the blocker and the held-back task 2; task 3 left after its single run.
    EXPECT_EQ(thread.timedCount(), 2u);
    thread.stop();
    EXPECT_EQ(r.count(2), 0);
    EXPECT_EQ(thread.timedCount(), 0u);
}

TEST(RunableThread, TasksBehindABlockingTaskRunOnceItLeaves) {
    RunableThread thread;
    Recorder r;
    r.thread = &thread;
    auto blocker = task(r, 1, 30, 2);
    blocker->blocking = true;
    thread.post(std::move(blocker), false);
    thread.post(task(r, 2, 0, 1), false);
    ASSERT_EQ(thread.start(nullptr), 0);
    ASSERT_TRUE(eventually([&] { return r.runs().size() == 3; }));
    // The blocker makes its two runs 30 ms apart and leaves; only then does task 2 run.
    EXPECT_EQ(r.runs(), (std::vector<int>{1, 1, 2}));
}

TEST(RunableThread, StopWhileATaskRunsDeletesWaitingTasksWithoutRunningThem) {
    RunableThread thread;
    Recorder r;
    r.thread = &thread;
    ASSERT_EQ(thread.start(nullptr), 0);
    thread.post(task(r, 0, 0, 1, &Recorder::waitForStop), false);
    ASSERT_TRUE(eventually([&] { return r.waiting.load(); }));
    thread.post(task(r, 1, 0, 1), false);      // queued behind the running task
    thread.post(task(r, 2, 60000, -1), false); // waiting for its period
    // The one queued task is task 1, behind the running waitForStop; task 2 stays in the timed
    // list for its 60 s period.
    ASSERT_TRUE(eventually([&] { return thread.queuedCount() == 1; }));

    const auto begin = Clock::now();
    thread.stop();
    // stop() wakes the waitFor inside the running task rather than waiting out its infinite wait,
    // so it returns well within the limit.
    EXPECT_LT(Clock::now() - begin, 5s);
    EXPECT_FALSE(r.stoppingBefore);
    EXPECT_TRUE(r.stoppingAfter);
    // No note() ran: tasks 1 and 2 were deleted, and waitForStop records nothing.
    EXPECT_TRUE(r.runs().empty());
    EXPECT_EQ(thread.timedCount(), 0u);
    EXPECT_EQ(thread.queuedCount(), 0u);

    // Started again, the thread runs new tasks; the deleted ones stay gone.
    ASSERT_EQ(thread.start(nullptr), 0);
    thread.post(task(r, 3, 0, 1), false);
    ASSERT_TRUE(eventually([&] { return r.runs().size() == 1; }));
    EXPECT_EQ(r.runs(), std::vector<int>{3});
}

TEST(RunableThread, SynchronousPostReturnsTheResultAndRunsOnce) {
    RunableThread thread;
    Recorder r;
    r.thread = &thread;
    ASSERT_EQ(thread.start(nullptr), 0);
    auto t = task(r, 21, 10, -1);
    t->waitLimit = 5000;
    // With waitLimit set, the post blocks until the run ends and returns 42, which is 21 * 2.
    // Although runsLeft is -1, the task runs only once and leaves the timed list.
    EXPECT_EQ(thread.post(std::move(t), false), 42);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(r.count(21), 1);
    EXPECT_EQ(thread.timedCount(), 0u);
}

TEST(RunableThread, SynchronousPostThatTimesOutStaysSafeWhenTheTaskRunsLater) {
    RunableThread thread;
    Recorder r;
    r.thread = &thread;
    ASSERT_EQ(thread.start(nullptr), 0);
    thread.post(task(r, 0, 0, 1, &Recorder::hold), false);
    ASSERT_TRUE(eventually([&] { return r.waiting.load(); }));

    auto late = task(r, 5, 0, 1);
    late->waitLimit = 30;
    const auto begin = Clock::now();
    // The worker is held by hold(), so the wait ends after 30 ms with a result of 0.
    EXPECT_EQ(thread.post(std::move(late), false), 0);
    EXPECT_GE(Clock::now() - begin, 30ms);

    // The late run must still be able to finish and store its result after the poster has
    // returned.
    r.release.set_value(); // the task now runs and writes its result after the poster left
    EXPECT_TRUE(eventually([&] { return r.count(5) == 1; }));
    thread.stop();
}

TEST(RunableThread, StopAnswersAWaitingSynchronousPosterAtOnce) {
    RunableThread thread;
    Recorder r;
    r.thread = &thread;
    ASSERT_EQ(thread.start(nullptr), 0);
    thread.post(task(r, 0, 0, 1, &Recorder::waitForStop), false);
    ASSERT_TRUE(eventually([&] { return r.waiting.load(); }));

    auto poster = std::async(std::launch::async, [&] {
        auto t = task(r, 5, 0, 1);
        t->waitLimit = 60000;
        // Posted from another thread with a 60 s limit, which stop() must cut short.
        return thread.post(std::move(t), false);
    });
    ASSERT_TRUE(eventually([&] { return thread.queuedCount() == 1; }));
    thread.stop();
    ASSERT_EQ(poster.wait_for(5s), std::future_status::ready);
    // A poster answered by stop() gets 0, and its task never runs.
    EXPECT_EQ(poster.get(), 0);
    EXPECT_EQ(r.count(5), 0);
}

TEST(RunableThread, RunningTaskPostsAnotherTask) {
    RunableThread thread;
    Recorder r;
    r.thread = &thread;
    ASSERT_EQ(thread.start(nullptr), 0);
    thread.post(task(r, 10, 0, 3, &Recorder::postFollowUp), false);
    // Each of the three postFollowUp runs with first 10 posts a note with first 11.
    ASSERT_TRUE(eventually([&] { return r.count(11) == 3; }));
    thread.stop();
}

TEST(RunableThread, ThrowingTaskCountsAsZeroAndTheWorkerGoesOn) {
    RunableThread thread;
    Recorder r;
    r.thread = &thread;
    ASSERT_EQ(thread.start(nullptr), 0);
    auto failing = task(r, 1, 0, 1, &Recorder::fail);
    failing->waitLimit = 5000;
    // The throw yields 0 for the synchronous poster instead of propagating, and the next task
    // still runs.
    EXPECT_EQ(thread.post(std::move(failing), false), 0);
    thread.post(task(r, 2, 0, 1), false);
    EXPECT_TRUE(eventually([&] { return r.count(2) == 1; }));
}

TEST(RunableThread, StartStopAndPostRacing) {
    // Declared outside the block so it outlives the thread, whose tasks point at it until the
    // thread's destructor has run.
    Recorder r;
    std::atomic<int> posted{0};
    {
        RunableThread thread;
        r.thread = &thread;
        std::atomic<bool> done{false};
        std::thread poster([&] {
            while (!done) {
                // Alternates front and back posts while the two users start and stop the thread.
                thread.post(task(r, 1, 0, 1), (posted % 2) == 0);
                ++posted;
                std::this_thread::sleep_for(100us);
            }
        });
        std::vector<std::thread> users;
        for (int u = 0; u < 2; ++u)
            users.emplace_back([&] {
                for (int i = 0; i < 30; ++i) {
                    thread.start(nullptr);
                    std::this_thread::sleep_for(1ms);
                    thread.stop();
                }
            });
        for (auto& u : users)
            u.join();
        done = true;
        poster.join();
        thread.stop();
        // Whatever state the race left, a final stop() clears both lists.
        EXPECT_EQ(thread.timedCount() + thread.queuedCount(), 0u);
        ASSERT_EQ(thread.start(nullptr), 0);
        thread.post(task(r, 2, 0, 1), false);
        EXPECT_TRUE(eventually([&] { return r.count(2) == 1; }));
    } // destroyed while running
    // Tasks dropped by a stop never ran, so task 1 can have run at most as many times as it was
    // posted.
    EXPECT_LE(r.count(1), posted.load());
}

TEST(ThreadRunable, CloneCopiesEveryFieldButTheThreadLink) {
    RunableThread thread;
    Recorder r;
    Task original(&thread, &r, &Recorder::sum);
    original.first = 7;
    original.second = -8;
    original.buffer = {1, 2, 3};
    original.period = 9;
    original.runsLeft = 3;
    original.blocking = true;
    original.waitLimit = 11;

    const auto copy = original.clone();
    const auto& c = static_cast<const Task&>(*copy);
    // The clone loses the thread link but keeps the object, every argument and setting, and its
    // own copy of the buffer.
    EXPECT_EQ(c.thread(), nullptr);
    EXPECT_EQ(original.thread(), &thread);
    EXPECT_EQ(c.object(), &r);
    EXPECT_EQ(c.first, 7);
    EXPECT_EQ(c.second, -8);
    EXPECT_EQ(c.buffer, original.buffer);
    EXPECT_NE(c.buffer.data(), original.buffer.data());
    EXPECT_EQ(c.period, 9u);
    EXPECT_EQ(c.runsLeft, 3);
    EXPECT_TRUE(c.blocking);
    EXPECT_EQ(c.waitLimit, 11u);
    // run() uses the buffer it is given: 1 + 2 + 3 = 6.
    EXPECT_EQ(copy->run(0, 0, c.buffer.data(), 3), 6);

    // The worker hands the task's own buffer to the member function.
    ASSERT_EQ(thread.start(nullptr), 0);
    auto posted = original.clone();
    // One run plus a waitLimit makes this post wait for that run and return its value.
    posted->runsLeft = 1;
    posted->waitLimit = 5000;
    EXPECT_EQ(thread.post(std::move(posted), false), 6);

    Task invalid(&thread, nullptr, &Recorder::sum);
    // With a null object the task is invalid, and run() returns 0.
    EXPECT_FALSE(invalid.isValid());
    EXPECT_EQ(invalid.run(0, 0, nullptr, 0), 0);
}
