#pragma once
// Device notices fired by simulated devices as they plug and unplug.

#include "platform/DeviceNotifier.h"

#include <mutex>

namespace keylume::sim {

class SimDeviceNotifier : public platform::DeviceNotifier {
public:
    void setHandler(Handler handler) override;

    // Delivers notice to the registered handler at once, on the calling thread; dropped when no
    // handler is registered (as notices are before the window registers). Deliveries from several
    // threads never interleave, so each device's notices arrive whole and in order. The handler
    // may call setHandler, but must not plug or unplug a simulated device.
    void post(const platform::DeviceNotice& notice);
    // Whether a handler is registered: a notice posted now is delivered.
    bool hasHandler();

private:
    std::mutex handlerMutex_;  // guards handler_
    std::mutex deliveryMutex_; // held for one delivery
    Handler handler_;
};

} // namespace keylume::sim
