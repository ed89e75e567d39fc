#pragma once
// What focus watcher tests share: a handler that keeps every window reported, with when it came,
// and waits for one; an environment variable set for one scope.

#include "platform/FocusWatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace keylume::platform {
inline void PrintTo(const FocusedWindow& w, std::ostream* out) {
    *out << testing::PrintToString(w.instance) << ' ' << testing::PrintToString(w.className);
}
} // namespace keylume::platform

namespace keylume::test_support {

using platform::FocusedWindow;
using Clock = std::chrono::steady_clock;

inline constexpr auto kWait = std::chrono::seconds(30);

// Every window the watcher reports, with when it came.
class Reports {
public:
    platform::FocusWatcher::Handler handler() {
        return [this](const FocusedWindow& w) {
            std::lock_guard lock(mutex_);
            seen_.push_back(w);
            times_.push_back(Clock::now());
            changed_.notify_all();
        };
    }
    size_t count() {
        std::lock_guard lock(mutex_);
        return seen_.size();
    }
    std::vector<FocusedWindow> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    // Waits until the report after the first `after` is w; when it came.
    std::optional<Clock::time_point> waitFor(const FocusedWindow& w, size_t after) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, kWait,
                               [&] { return seen_.size() > after && seen_.back() == w; }))
            return std::nullopt;
        return times_.back();
    }
    // Waits until the last report is w.
    bool waitForLast(const FocusedWindow& w) {
        return waitUntil([&](const FocusedWindow& last) { return last == w; });
    }
    bool waitUntil(const std::function<bool(const FocusedWindow& last)>& done) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kWait, [&] { return !seen_.empty() && done(seen_.back()); });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<FocusedWindow> seen_;
    std::vector<Clock::time_point> times_;
};

// Sets or clears an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace keylume::test_support
