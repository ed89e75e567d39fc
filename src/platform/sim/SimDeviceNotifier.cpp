/*
 * handlerMutex_ guards the handler, and deliveryMutex_ makes posts from different threads run one
 * at a time.
 */
#include "platform/sim/SimDeviceNotifier.h"

namespace keylume::sim {

void SimDeviceNotifier::setHandler(Handler handler) {
    std::lock_guard lock(handlerMutex_);
    handler_ = std::move(handler);
}

bool SimDeviceNotifier::hasHandler() {
    std::lock_guard lock(handlerMutex_);
    return static_cast<bool>(handler_);
}

void SimDeviceNotifier::post(const platform::DeviceNotice& notice) {
    std::lock_guard delivery(deliveryMutex_);
    Handler handler;
    {
        std::lock_guard lock(handlerMutex_);
        // The handler is copied under the lock and called without it, so it may call setHandler; a
        // post from inside the handler would block on deliveryMutex_.
        handler = handler_;
    }
    if (handler)
        handler(notice);
}

} // namespace keylume::sim
