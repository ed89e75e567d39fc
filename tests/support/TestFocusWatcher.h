#pragma once
// A focus watcher for tests: fire() delivers on the caller's thread; start() answers as set.

#include "platform/FocusWatcher.h"

#include <mutex>
#include <utility>

namespace keylume::test {

class TestFocusWatcher : public platform::FocusWatcher {
public:
    bool startResult = true;
    std::string reason = "this desktop does not say which window has the focus";
    // Why following ended after a good start (the compositor quit); empty while it follows.
    std::string ended;

    bool start(Handler handler) override {
        std::lock_guard lock(mutex_);
        if (!startResult)
            return false;
        handler_ = std::move(handler);
        return true;
    }
    void stop() override {
        std::lock_guard lock(mutex_);
        handler_ = nullptr;
    }
    std::string why() const override {
        std::lock_guard lock(mutex_);
        return startResult ? ended : reason;
    }

    bool started() const {
        std::lock_guard lock(mutex_);
        return handler_ != nullptr;
    }
    void fire(const std::string& instance, const std::string& className) {
        Handler handler;
        {
            std::lock_guard lock(mutex_);
            handler = handler_;
        }
        if (handler)
            handler(platform::FocusedWindow{instance, className});
    }

private:
    mutable std::mutex mutex_;
    Handler handler_;
};

} // namespace keylume::test
