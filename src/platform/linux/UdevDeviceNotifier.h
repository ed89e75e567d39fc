#pragma once
// Device notices from a udev monitor of the hidraw subsystem: every hidraw node that comes or goes
// gives one arrival or removal notice, with the path that HidrawIdentity.h builds (without
// "&col": all collections of a node come and go together, and opening the notice's path opens
// the node). Notices are delivered in order on the notifier's own thread, which blocks while
// nothing happens.

#include "platform/DeviceNotifier.h"

#include <mutex>
#include <thread>

struct udev;
struct udev_monitor;

namespace keylume::platform {

class UdevDeviceNotifier : public DeviceNotifier {
public:
    UdevDeviceNotifier();
    // Stops the thread; a notice being delivered ends first.
    ~UdevDeviceNotifier() override;
    UdevDeviceNotifier(const UdevDeviceNotifier&) = delete;
    UdevDeviceNotifier& operator=(const UdevDeviceNotifier&) = delete;

    // The handler runs on the notifier's thread; it may call setHandler.
    void setHandler(Handler handler) override;

    // False when udev could not be set up: there are then no notices, as with a failed
    // registration.
    bool isRunning() const { return thread_.joinable(); }

private:
    void run();

    int stopFd_ = -1; // eventfd that wakes the thread to stop
    ::udev* udev_ = nullptr;
    ::udev_monitor* monitor_ = nullptr;
    std::mutex handlerMutex_;
    Handler handler_;
    std::thread thread_;
};

} // namespace keylume::platform
