#pragma once
// The keyboard's arrival and removal: registering for device notices and deciding whether a
// notice concerns the configured command interface.

#include "config/DeviceConfig.h"
#include "hid/DevicePath.h"
#include "platform/DeviceNotifier.h"

namespace keylume {

// Registers handler as the receiver of every device notice of notifier, replacing any earlier
// one. False when there is no notifier or no handler. The handler is called on the notifier's
// thread; the window forwards the notice to its own thread.
bool registerDeviceNotices(platform::DeviceNotifier* notifier,
                           platform::DeviceNotifier::Handler handler);

// True when the notice's path names the configured keyboard's command interface. Each field that
// the path has must agree with config: vendor and product id when not 0 in the path, interface and
// collection when the path has them. So a path without "&mi_" or "&col" matches on the ids alone,
// a path that is no HID interface never matches, and another interface or collection of the
// keyboard does not match. fields, when given, receives what the path held (when it parses).
bool isKeyboardNotice(const platform::DeviceNotice& notice, const DeviceConfig& config,
                      DevicePathFields* fields = nullptr);

} // namespace keylume
