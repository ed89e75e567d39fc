#pragma once
// What the simulated keyboard panel may do with the simulated devices, and nothing more: see the
// reports the keyboard receives and its plugs, press its keys, see what the virtual keyboard
// types, plug and unplug it, and choose the firmware version it answers. Only the simulated
// platform hands one out (Platform::simulation()); the real platform has none.

#include "binding/KeyEvent.h"
#include "hid/HidReport.h"
#include "platform/sim/SimVirtualHid.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace keylume {

class SimulationPort {
public:
    // Told on the devices' threads; each call must only hand the news over (a queued call to
    // the window thread) and must not call the port.
    class Listener {
    public:
        // A report the keyboard received (a feature report, or an output report when output).
        virtual void reportReceived(const HidReport& report, bool output) = 0;
        virtual void plugChanged(bool plugged) = 0;
        // What the virtual keyboard holds after each block it took.
        virtual void virtualKeysChanged(const sim::VirtualHidState& state) = 0;

    protected:
        ~Listener() = default;
    };

    virtual ~SimulationPort() = default;

    // The one listener (nullptr: none). Once this returns, the one it replaced is never called
    // again, so a listener may go away right after removing itself.
    virtual void setListener(Listener* listener) = 0;

    // A key change of the keyboard, as its filter driver reports it.
    virtual void keyChange(HidUsbFilter::KeyEvent event) = 0;
    // Whether the filter withholds the key (it is in the intercept list the program sent);
    // any other key goes through to the system unchanged.
    virtual bool isIntercepted(uint32_t code) const = 0;

    virtual bool isPlugged() const = 0;
    virtual void plug() = 0;
    virtual void unplug() = 0;

    // major * 256 + minor, as the keyboard answers the version request.
    virtual int32_t firmwareVersion() const = 0;
    virtual void setFirmwareVersion(uint8_t major, uint8_t minor) = 0;

    // The lights last stored by the keyboard; none before the first and after a factory restore.
    virtual std::optional<HidReport> mainLight() const = 0;
    virtual std::optional<HidReport> sideLight() const = 0;
    // The last `count` reports the keyboard received (feature and output), oldest first, each
    // with whether it was an output report.
    virtual std::vector<std::pair<HidReport, bool>> recentReports(size_t count) const = 0;
};

} // namespace keylume
