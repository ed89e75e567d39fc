#pragma once
// Device arrival and removal notices, the port in place of the system's device-interface
// broadcasts. linux/ reads a udev monitor; sim/ fires on the simulated plug and unplug.

#include <functional>
#include <string>

namespace keylume::platform {

struct DeviceNotice {
    enum class Kind { Arrival, Removal };
    Kind kind = Kind::Arrival;
    // The device path in the form parseDevicePath reads; a notice of a device that is no HID
    // interface carries a path that does not parse (and is ignored by the keyboard matching).
    // A backend whose collections of one interface come and go together (hidraw) sends one notice
    // per interface, with no "&col" field; opening that path opens the interface.
    std::string path;
};

class DeviceNotifier {
public:
    using Handler = std::function<void(const DeviceNotice&)>;
    virtual ~DeviceNotifier() = default;
    // Registers the one receiver of notices, replacing any earlier one (an empty handler stops
    // delivery). Notices are delivered in order, on the thread the implementation documents;
    // the window wraps the handler in a queued call to reach its own thread.
    virtual void setHandler(Handler handler) = 0;
};

} // namespace keylume::platform
