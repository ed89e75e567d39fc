#pragma once
// The composition root's choice of platform: the real Linux ports (hidapi, udev, the filter
// daemon's socket) or, with --simulate, the simulated keyboard, virtual keyboard and filter.
// The window program and keylumectl build theirs the same way.

#include "platform/DeviceNotifier.h"
#include "platform/FilterPort.h"
#include "platform/FocusWatcher.h"
#include "platform/FolderWatcher.h"
#include "platform/HidBackend.h"
#include "platform/SleepWatcher.h"

#include <memory>
#include <ostream>
#include <string>

namespace keylume {

class DeviceConfig;
class SettingsRegistry;
class SimulationPort;

namespace sim {
class SimKeyboard;
class SimVirtualHid;
class FakeFilter;
} // namespace sim

class Platform {
public:
    virtual ~Platform() = default;

    virtual platform::HidBackend& hid() = 0;
    virtual platform::DeviceNotifier& notices() = 0;
    virtual platform::FilterPort& filter() = 0;
    // Changes in the settings folder: inotify on both platforms, since the simulated keyboard's
    // settings files are real files too. Made on first use.
    virtual platform::FolderWatcher& folderWatcher();
    // The focused window, which profiles may follow: the session's desktop's on both platforms
    // (sway, Hyprland, X11...), since the simulation runs on a real desktop too. Made on first
    // use.
    platform::FocusWatcher& focusWatcher();
    // What follows the focus there ("sway", "Hyprland", "X11"); empty where nothing can, or
    // for a watcher a test set.
    const std::string& focusDesktop() const { return focusDesktop_; }
    // For tests: a fake in place of the desktop's (before the first focusWatcher()).
    void setFocusWatcher(std::unique_ptr<platform::FocusWatcher> watcher);

    // The system's sleep and wake: logind's on the Linux platform, none in the simulation (a
    // test sets a fake). Set before the keyboard service starts.
    platform::SleepWatcher& sleepWatcher() { return sleepWatcher_ ? *sleepWatcher_ : noSleep_; }
    void setSleepWatcher(std::unique_ptr<platform::SleepWatcher> watcher) {
        sleepWatcher_ = std::move(watcher);
    }

    // Simulation only: the keyboard appears once config.xml has been read (it carries the ids
    // from there); a no-op on the real platform.
    virtual void plugKeyboard(const DeviceConfig&) {}
    virtual sim::SimKeyboard* simKeyboard() { return nullptr; }
    virtual sim::SimVirtualHid* simVirtualKeyboard() { return nullptr; }
    virtual sim::FakeFilter* simFilter() { return nullptr; }
    // What the simulated keyboard panel works through; none on the real platform.
    virtual SimulationPort* simulation() { return nullptr; }

    // Lets the registry make the virtual keyboard (slot 0) on this platform's HID backend.
    void registerFactories(SettingsRegistry& registry);

private:
    std::unique_ptr<platform::FolderWatcher> folderWatcher_;
    std::unique_ptr<platform::FocusWatcher> focusWatcher_;
    std::unique_ptr<platform::SleepWatcher> sleepWatcher_;
    platform::NoSleepWatcher noSleep_;
    std::string focusDesktop_;
};

// The Linux ports.
std::unique_ptr<Platform> makeLinuxPlatform();

// The simulated keyboard and drivers. echo, when given, receives a line for every report the
// keyboard takes ("sim: feature 07 ff ff 13 03 01 00 00"); it must outlive the platform.
std::unique_ptr<Platform> makeSimulatedPlatform(std::ostream* echo);

} // namespace keylume
