#pragma once
// Opening the configured keyboard's command interface, as every front end does it.

#include "hid/HidInterfaces.h"

namespace keylume {

class DeviceConfig;
class HidDevice;

// The search for the configured keyboard: its vendor id, its product id (none: any product),
// its interface number and collection number.
HidInterfaceFilter keyboardFilter(const DeviceConfig& config);

// Opens channel on the configured keyboard, read and write, shared. False when it is not there.
bool openKeyboard(HidDevice& channel, const DeviceConfig& config);

// Whether the configured keyboard is plugged in but its command interface is closed to this user
// (only the active seat's user may open it): what a failed openKeyboard means then.
bool keyboardRefused(platform::HidBackend& backend, const DeviceConfig& config);

} // namespace keylume
