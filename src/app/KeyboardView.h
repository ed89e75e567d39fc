#pragma once
// What a front end shows of the keyboard service: the hooks the service calls, always on the
// front end's own thread (the one its poster runs work on). Every hook does nothing by default.

#include <cstdint>

namespace keylume {

// Whether the two driver services can be reached. Key bindings need both; lighting needs
// neither.
struct ServiceStatus {
    bool virtualKeyboard = false;        // keylume-vhidev: bound keys can be typed
    bool filter = false;                 // keylume-vhidflt: bound keys can be seen and withheld
    bool filterRefused = false;          // keylume-vhidflt runs but does not serve this user
    bool virtualKeyboardRefused = false; // keylume-vhidev runs but this user may not use it

    bool bothReachable() const { return virtualKeyboard && filter; }
    bool operator==(const ServiceStatus&) const = default;
};

class KeyboardView {
public:
    virtual ~KeyboardView() = default;

    // The keyboard answered the version request (never -1); firmwareText() gives the label.
    virtual void showFirmwareVersion(int32_t /*version*/) {}
    // Show the stored lights with list selection (start-up, keyboard arrival): selecting the
    // stored effect in a list saves it again and sends it through the service's sendMainLight /
    // sendSideLight, as a change of the list does. False (a front end without lists): the
    // service chooses the stored lights itself (chooseStoredLights).
    virtual bool showLightsWithListSelection() { return false; }
    // Mark the bound keys on the keyboard picture again.
    virtual void markBoundKeys() {}
    // The services were checked (start-up, every arrival, and on request).
    virtual void showServiceStatus(const ServiceStatus& /*status*/) {}
    // The keyboard was unplugged while no factory restore was pending: the program ends.
    virtual void programShouldEnd() {}
};

} // namespace keylume
