/*
 * Holds the handler under a mutex. start() stores it only when configured to succeed, so isStarted
 * follows the latest start or stop. fire() copies the handler before calling it.
 */
#include "platform/sim/FakeFocusWatcher.h"

namespace keylume::sim {

void FakeFocusWatcher::setStartResult(bool ok, std::string why) {
    std::lock_guard lock(mutex_);
    startResult_ = ok;
    why_ = std::move(why);
}

bool FakeFocusWatcher::start(Handler handler) {
    std::lock_guard lock(mutex_);
    // Every start counts, whether it succeeds or not.
    ++starts_;
    // A failing start also clears any handler left from an earlier start.
    handler_ = startResult_ ? std::move(handler) : Handler();
    return startResult_;
}

void FakeFocusWatcher::stop() {
    std::lock_guard lock(mutex_);
    handler_ = nullptr;
}

std::string FakeFocusWatcher::why() const {
    std::lock_guard lock(mutex_);
    return why_;
}

bool FakeFocusWatcher::fire(const platform::FocusedWindow& window) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        handler = handler_;
    }
    // Called unlocked, so that the handler may stop or start again.
    if (!handler)
        return false;
    handler(window);
    return true;
}

bool FakeFocusWatcher::isStarted() const {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(handler_);
}

int FakeFocusWatcher::startCount() const {
    std::lock_guard lock(mutex_);
    return starts_;
}

} // namespace keylume::sim
