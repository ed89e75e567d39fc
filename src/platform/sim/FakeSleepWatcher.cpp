/*
 * Delivers changes on the caller's thread; a Sleeping change carries a hold counted in kept_ until
 * its last copy goes.
 */
#include "platform/sim/FakeSleepWatcher.h"

namespace keylume::sim {

void FakeSleepWatcher::setHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void FakeSleepWatcher::fire(Change change) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        handler = handler_;
    }
    if (!handler)
        return;
    std::shared_ptr<void> hold;
    if (change == Change::Sleeping) {
        ++*kept_;
        // The deleter owns kept_, so releasing the hold decrements the count even after the
        // watcher is gone; other changes get an empty hold.
        hold = std::shared_ptr<void>(nullptr, [kept = kept_](void*) { --*kept; });
    }
    handler(change, std::move(hold));
}

} // namespace keylume::sim
