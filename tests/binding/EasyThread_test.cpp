/*
 * Tests the contract of EasyThread, whose worker thread calls a member-function run callback over
 * and over. Each start makes at most one worker, and a later start only swaps the argument the
 * worker passes on. The worker calls again on a zero result and ends on a non-zero result or an
 * exception. stop wakes a waitFor under way and returns only once the worker has ended. Runner's
 * methods stand in for run functions and record, in atomics and a mutex-guarded set, what each
 * call saw so the test thread can check it.
 */
#include "binding/EasyThread.h"

#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace keylume;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using keylume::test_support::eventually;

namespace {

// The object whose member functions the thread runs; records what each call saw.
struct Runner {
    // Guards threads, which the worker writes while the test thread reads it at the end.
    std::mutex mutex;
    // Distinct ids of the threads that ran record, so a size of 1 proves every call came from one
    // worker.
    std::set<std::thread::id> threads;
    std::atomic<int> calls{0};
    std::atomic<void*> lastArgument{nullptr};
    // What record returns: 0 has the worker call again, 1 ends it, as the later tests rely on.
    int result = 0;

    int record(IEasyThread*, void* argument) {
        {
            std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
        }
        lastArgument = argument;
        ++calls;
        return result;
    }

    // Waits like the playback does: until told to stop.
    std::atomic<bool> waiting{false};
    // Start values the wait can never produce (stoppingBefore true, waitedMs -1), so a check only
    // passes once waitLong has really written them.
    std::atomic<bool> stoppingBefore{true}, woke{false}, stoppingAfter{false};
    std::atomic<long long> waitedMs{-1};
    // Captures isStopping on either side of a 5000 ms wait and how long the wait took, so the test
    // can tell a wake by stop from a timeout.
    int waitLong(IEasyThread* thread, void*) {
        stoppingBefore = thread->isStopping();
        const auto begin = Clock::now();
        waiting = true;
        woke = thread->waitFor(5000);
        waitedMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
        stoppingAfter = thread->isStopping();
        ++calls;
        return 0;
    }

    // Blocks with no time limit, so the worker only ends when a stop or destruction wakes it.
    int waitForever(IEasyThread* thread, void*) {
        ++calls;
        thread->waitFor(IEasyThread::kInfinite);
        return 0;
    }

    // The argument given to start is the EasyThread itself, so stop runs on the worker thread and
    // must not wait for that same thread to end.
    int stopItself(IEasyThread*, void* argument) {
        ++calls;
        static_cast<EasyThread*>(argument)->stop();
        return 0;
    }
};

} // namespace

TEST(EasyThread, StartTwiceMakesOneThreadAndOnlyReplacesTheArgument) {
    Runner runner;
    EasyThread thread;
    thread.setRunCallback(&runner, &Runner::record);
    int a = 0, b = 0;
    EXPECT_EQ(thread.start(&a), 0);
    EXPECT_EQ(thread.start(&b), 0);
    // The second start did not make a worker of its own; only the argument the running worker
    // passes changed from &a to &b.
    EXPECT_TRUE(eventually([&] { return runner.lastArgument == &b; }));

    // Starts racing from several threads still make one thread.
    std::vector<std::thread> starters;
    // Four concurrent starts while a worker already runs; none may add a thread.
    for (int i = 0; i < 4; ++i)
        starters.emplace_back([&] { thread.start(&a); });
    for (auto& s : starters)
        s.join();
    const int before = runner.calls;
    // Waiting for more than two further calls gives any extra worker time to run record and show
    // up in threads.
    EXPECT_TRUE(eventually([&] { return runner.calls > before + 2; }));
    thread.stop();
    // The lock matches record's, although after stop no worker is left to write.
    std::lock_guard lock(runner.mutex);
    EXPECT_EQ(runner.threads.size(), 1u);
}

TEST(EasyThread, StopOnAnIdleObjectReturnsAtOnce) {
    Runner runner;
    EasyThread thread;
    const auto begin = Clock::now();
    // A stop before any callback or start must be a no-op that returns at once.
    thread.stop(); // never started
    thread.setRunCallback(&runner, &Runner::record);
    thread.stop();
    // With result 1 the worker runs record once and then ends by itself.
    runner.result = 1; // ends on its own after one call
    ASSERT_EQ(thread.start(nullptr), 0);
    EXPECT_TRUE(eventually([&] { return !thread.isRunning() && runner.calls == 1; }));
    // Stopping a worker that has already ended, and doing it twice, must not block; the 5 s bound
    // below catches a hang.
    thread.stop();
    thread.stop();
    EXPECT_LT(Clock::now() - begin, 5s);
}

TEST(EasyThread, WaitForEndsAtOnceOnStop) {
    Runner runner;
    EasyThread thread;
    thread.setRunCallback(&runner, &Runner::waitLong);
    ASSERT_EQ(thread.start(nullptr), 0);
    ASSERT_TRUE(eventually([&] { return runner.waiting.load(); }));
    // Asked from the test thread rather than the worker, isStopping is expected to be true even
    // while the worker is running.
    EXPECT_TRUE(thread.isStopping()) << "asked from another thread";

    // Returns only after the worker has left waitLong, so the fields it wrote can be read straight
    // away.
    thread.stop();
    ASSERT_EQ(runner.calls, 1);
    EXPECT_FALSE(runner.stoppingBefore);
    EXPECT_TRUE(runner.woke);
    EXPECT_TRUE(runner.stoppingAfter);
    // Well below the 5000 ms limit, which shows the wait ended on the stop and not on its timeout.
    EXPECT_LT(runner.waitedMs, 4000);

    // The stop event stays set until the next start: a later wait returns at once.
    EXPECT_TRUE(thread.waitFor(5000));
    // Even an infinite wait returns at once while the stop state stays set.
    EXPECT_TRUE(thread.waitFor(IEasyThread::kInfinite));
}

TEST(EasyThread, NonZeroResultEndsTheThreadAndALaterStartMakesANewOne) {
    Runner runner;
    runner.result = 1;
    EasyThread thread;
    thread.setRunCallback(&runner, &Runner::record);
    ASSERT_EQ(thread.start(nullptr), 0);
    ASSERT_TRUE(eventually([&] { return !thread.isRunning(); }));
    // Leaves time for a wrongful second call to show up before the count is checked.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(runner.calls, 1);

    // Starting again after the worker ended by itself makes a new worker, which runs record once
    // more and ends.
    ASSERT_EQ(thread.start(nullptr), 0);
    EXPECT_TRUE(eventually([&] { return runner.calls == 2 && !thread.isRunning(); }));
}

TEST(EasyThread, ZeroResultIsCalledAgainUntilStopAndNeverAfter) {
    Runner runner;
    EasyThread thread;
    thread.setRunCallback(&runner, &Runner::record);
    ASSERT_EQ(thread.start(nullptr), 0);
    ASSERT_TRUE(eventually([&] { return runner.calls >= 5; }));
    thread.stop();
    // stop joins, so the worker is already gone when stop returns.
    EXPECT_FALSE(thread.isRunning());
    const int calls = runner.calls;
    std::this_thread::sleep_for(20ms);
    // No call happens after stop has returned.
    EXPECT_EQ(runner.calls, calls);
}

TEST(EasyThread, UserLockAndUserDataShareStateWithTheRunFunction) {
    // The dispatch's pattern: another thread replaces the data under the user lock, the run
    // function reads it under the same lock through the user data pointer.
    struct Shared {
        int a = 0, b = 0;
    } shared;
    struct Reader {
        std::atomic<int> torn{0}, reads{0};
        int read(IEasyThread* thread, void*) {
            // The EasyThread itself is the lockable user lock; the writer loop below takes the
            // same lock, so seeing a different from b would mean a torn read.
            std::lock_guard lock(*thread);
            auto* s = static_cast<Shared*>(thread->userPointer());
            if (s->a != s->b)
                ++torn;
            ++reads;
            return 0;
        }
    } reader;
    EasyThread thread;
    // Stores a user pointer and a user value that the run function can reach through the
    // IEasyThread it is given.
    thread.setUserData(&shared, 7);
    EXPECT_EQ(thread.userValue(), 7);
    thread.setRunCallback(&reader, &Reader::read);
    ASSERT_EQ(thread.start(nullptr), 0);
    for (int i = 1; i <= 200; ++i) {
        // Updates both fields under the same user lock, so the reader sees either the old pair or
        // the new pair.
        std::lock_guard lock(thread);
        shared.a = i;
        shared.b = i;
    }
    EXPECT_TRUE(eventually([&] { return reader.reads > 3; }));
    thread.stop();
    // No read ever saw a half-finished update.
    EXPECT_EQ(reader.torn, 0);
}

TEST(EasyThread, StartAndStopRacingFromSeveralThreads) {
    Runner runner;
    {
        EasyThread thread;
        // Each run blocks until a stop, so every stop below has to wake a worker that is waiting.
        thread.setRunCallback(&runner, &Runner::waitForever);
        std::vector<std::thread> users;
        for (int u = 0; u < 3; ++u)
            users.emplace_back([&thread, u] {
                int argument = u;
                for (int i = 0; i < 40; ++i) {
                    // Three threads each run 40 start/stop rounds on one object; the yield on
                    // every other round changes how the calls interleave.
                    thread.start(&argument);
                    if ((i + u) % 2 == 0)
                        std::this_thread::yield();
                    thread.stop();
                }
            });
        for (auto& t : users)
            t.join();
        // After every user's last stop, no worker is left.
        EXPECT_FALSE(thread.isRunning());
        // The object can still be used after the race.
        ASSERT_EQ(thread.start(nullptr), 0);
        ASSERT_TRUE(eventually([&] { return thread.isRunning() && runner.calls > 0; }));
        // Destruction stops a thread that is waiting.
    }
    // Getting here shows the destructor woke and joined the worker blocked in an infinite wait.
    SUCCEED();
}

TEST(EasyThread, StopFromTheRunFunctionEndsTheThread) {
    Runner runner;
    EasyThread thread;
    thread.setRunCallback(&runner, &Runner::stopItself);
    ASSERT_EQ(thread.start(&thread), 0);
    ASSERT_TRUE(eventually([&] { return !thread.isRunning(); }));
    EXPECT_EQ(runner.calls, 1);
    ASSERT_EQ(thread.start(&thread), 0); // joins the old thread, makes a new one
    EXPECT_TRUE(eventually([&] { return runner.calls == 2 && !thread.isRunning(); }));
}

TEST(EasyThread, RemovedRunFunctionIsNoLongerCalled) {
    Runner runner;
    EasyThread thread;
    thread.setRunCallback(&runner, &Runner::record);
    ASSERT_EQ(thread.start(nullptr), 0);
    ASSERT_TRUE(eventually([&] { return runner.calls > 0; }));
    // A null member function removes the callback; the worker keeps running but no longer calls
    // record.
    thread.setRunCallback<Runner>(&runner, nullptr);
    std::this_thread::sleep_for(10ms); // lets a call already under way finish
    const int calls = runner.calls;
    std::this_thread::sleep_for(20ms);
    // Removing the callback does not end the worker; the stop below does.
    EXPECT_TRUE(thread.isRunning());
    EXPECT_EQ(runner.calls, calls);
    thread.stop();
}

TEST(EasyThread, ThrowingRunFunctionEndsTheThreadOnly) {
    struct Thrower {
        std::atomic<int> calls{0};
        int run(IEasyThread*, void*) {
            ++calls;
            throw std::runtime_error("run function failed");
        }
    } thrower;
    EasyThread thread;
    thread.setRunCallback(&thrower, &Thrower::run);
    ASSERT_EQ(thread.start(nullptr), 0);
    // The exception ends the worker only: the test process goes on and the run function was called
    // just once.
    ASSERT_TRUE(eventually([&] { return !thread.isRunning(); }));
    EXPECT_EQ(thrower.calls, 1);
}
