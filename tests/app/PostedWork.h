#pragma once
// The owner thread of a front end, for tests: work posted from any thread waits here until the
// test runs it on its own thread, in order.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace keylume::test_support {

class PostedWork {
public:
    std::function<void(std::function<void()>)> poster() {
        return [this](std::function<void()> work) {
            {
                std::lock_guard lock(mutex_);
                work_.push_back(std::move(work));
            }
            posted_.notify_all();
        };
    }

    // Runs posted work until done() holds; false when the limit (a guard against hangs, no
    // timing assertion) passes first.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            std::function<void()> work;
            {
                std::unique_lock lock(mutex_);
                if (!posted_.wait_until(lock, end, [this] { return !work_.empty(); }))
                    return done();
                work = std::move(work_.front());
                work_.pop_front();
            }
            work();
        }
        return true;
    }

    // Runs what has been posted so far (and what that posts).
    void runPending() {
        for (;;) {
            std::function<void()> work;
            {
                std::lock_guard lock(mutex_);
                if (work_.empty())
                    return;
                work = std::move(work_.front());
                work_.pop_front();
            }
            work();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> work_;
};

} // namespace keylume::test_support
