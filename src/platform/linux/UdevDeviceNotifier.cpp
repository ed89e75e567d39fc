/*
 * Watches udev for hidraw devices being added and removed on a thread the constructor starts,
 * turns each event into a notice and passes it to the handler set last. The thread waits in poll()
 * on the monitor and on an eventfd that the destructor writes to end it. When the eventfd, udev
 * context or monitor cannot be made, no thread starts and no notice is delivered.
 */
#include "platform/linux/UdevDeviceNotifier.h"

#include "platform/linux/HidrawIdentity.h"

#include <libudev.h>

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace keylume::platform {
namespace {

// libudev gives null for missing values; they become empty strings so every field of the record is
// a plain string.
std::string text(const char* value) {
    return value ? value : "";
}

hidraw::UdevRecord recordOf(udev_device* device) {
    hidraw::UdevRecord r;
    r.action = text(udev_device_get_action(device));
    r.devpath = text(udev_device_get_devpath(device));
    r.sysname = text(udev_device_get_sysname(device));
    // The parents may already be gone on removal; DEVPATH then still names the ids.
    if (auto* hid = udev_device_get_parent_with_subsystem_devtype(device, "hid", nullptr))
        r.hidId = text(udev_device_get_property_value(hid, "HID_ID"));
    if (auto* usb = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_interface"))
        r.usbInterfaceNumber = text(udev_device_get_sysattr_value(usb, "bInterfaceNumber"));
    return r;
}

} // namespace

UdevDeviceNotifier::UdevDeviceNotifier() {
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    udev_ = udev_new();
    if (udev_)
        monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    // On any failure here thread_ stays unjoinable, which the destructor checks before signalling
    // and joining.
    if (stopFd_ < 0 || !monitor_ ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0)
        return;
    thread_ = std::thread([this] { run(); });
}

UdevDeviceNotifier::~UdevDeviceNotifier() {
    if (thread_.joinable()) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(stopFd_, &one, sizeof one);
        thread_.join();
    }
    if (monitor_)
        udev_monitor_unref(monitor_);
    if (udev_)
        udev_unref(udev_);
    if (stopFd_ >= 0)
        ::close(stopFd_);
}

void UdevDeviceNotifier::setHandler(Handler handler) {
    std::lock_guard lock(handlerMutex_);
    handler_ = std::move(handler);
}

void UdevDeviceNotifier::run() {
    pollfd fds[2] = {{udev_monitor_get_fd(monitor_), POLLIN, 0}, {stopFd_, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // A stop request ends the thread even when udev events are still waiting.
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        udev_device* device = udev_monitor_receive_device(monitor_);
        if (!device)
            continue;
        auto notice = hidraw::noticeFromUdev(recordOf(device));
        udev_device_unref(device);
        if (!notice)
            continue;
        // The handler is copied under handlerMutex_ and called outside it, so setHandler() never
        // waits for a running handler, and a handler replaced meanwhile may still get this notice.
        Handler handler;
        {
            std::lock_guard lock(handlerMutex_);
            handler = handler_;
        }
        if (handler)
            handler(*notice);
    }
}

} // namespace keylume::platform
