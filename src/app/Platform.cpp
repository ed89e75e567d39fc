/*
 * Builds the two platforms the composition root chooses between: the Linux one, which wires the
 * real HID backend, device notifier, filter socket port and a sleep watcher, and the simulated
 * one, which holds a simulated keyboard, a virtual keyboard and a fake filter. The simulated
 * platform also serves as the SimulationPort a panel works through. Device changes go to one
 * listener under a mutex. The base class makes the folder and focus watchers on first use, and
 * registerFactories builds the virtual keyboard on whichever HID backend is in place.
 */
#include "app/Platform.h"

#include "app/SettingsRegistry.h"
#include "app/SimulationPort.h"
#include "binding/VHidev.h"
#include "platform/linux/FocusSession.h"
#include "platform/linux/InotifyFolderWatcher.h"
#include "platform/linux/LinuxHidBackend.h"
#include "platform/linux/LogindSleepWatcher.h"
#include "platform/linux/SocketFilterPort.h"
#include "platform/linux/UdevDeviceNotifier.h"
#include "platform/sim/FakeFilter.h"
#include "platform/sim/SimDeviceNotifier.h"
#include "platform/sim/SimHidBackend.h"
#include "platform/sim/SimKeyboard.h"
#include "platform/sim/SimVirtualHid.h"

#include <algorithm>
#include <mutex>

namespace keylume {
namespace {

class LinuxPlatform : public Platform {
public:
    // Our keys are released before the system sleeps, and the lights sent again after it.
    LinuxPlatform() { setSleepWatcher(std::make_unique<platform::LogindSleepWatcher>()); }

    platform::HidBackend& hid() override { return hid_; }
    platform::DeviceNotifier& notices() override { return notices_; }
    platform::FilterPort& filter() override { return filter_; }

private:
    platform::LinuxHidBackend hid_;
    platform::UdevDeviceNotifier notices_;
    platform::SocketFilterPort filter_;
};

// The port is a private base, reachable only through simulation(), which returns this object.
class SimulatedPlatform : public Platform, private SimulationPort {
public:
    explicit SimulatedPlatform(std::ostream* echo) : echo_(echo) {
        // The driver package is "installed": the virtual keyboard is there from the start.
        hid_.attach(virtualKeyboard_);
        // The virtual keyboard's state changes reach the listener only while one is set; the mutex
        // keeps setListener from swapping it mid-call.
        virtualKeyboard_->setListener([this](const auto&, const sim::VirtualHidState& state) {
            std::lock_guard lock(listenerMutex_);
            if (listener_)
                listener_->virtualKeysChanged(state);
        });
    }
    ~SimulatedPlatform() override {
        // Cleared first, so no callback can reach this object while its members are destroyed.
        virtualKeyboard_->setListener(nullptr);
        keyboard_.reset(); // before the backend and notifier it is plugged into
    }

    platform::HidBackend& hid() override { return hid_; }
    platform::DeviceNotifier& notices() override { return notices_; }
    platform::FilterPort& filter() override { return filter_; }

    void plugKeyboard(const DeviceConfig& config) override {
        // A second call is ignored while a keyboard exists, so the first config's ids stay.
        if (keyboard_)
            return;
        keyboard_ = std::make_unique<sim::SimKeyboard>(hid_, notices_, config);
        keyboard_->setEcho(echo_);
        keyboard_->setObserver([this](const sim::SimKeyboard::Observation& o) {
            using Kind = sim::SimKeyboard::Observation::Kind;
            std::lock_guard lock(listenerMutex_);
            if (!listener_)
                return;
            // Plug and unplug become plugChanged(true only for Plugged); reports go on with
            // whether they were output reports, and get-feature reads are never passed on.
            if (o.kind != Kind::Report)
                listener_->plugChanged(o.kind == Kind::Plugged);
            else if (o.report.kind != sim::SimKeyboard::ReportKind::GetFeature)
                listener_->reportReceived(o.report.bytes,
                                          o.report.kind == sim::SimKeyboard::ReportKind::Output);
        });
    }
    sim::SimKeyboard* simKeyboard() override { return keyboard_.get(); }
    sim::SimVirtualHid* simVirtualKeyboard() override { return virtualKeyboard_.get(); }
    sim::FakeFilter* simFilter() override { return &filter_; }
    SimulationPort* simulation() override { return this; }

private:
    // SimulationPort
    void setListener(Listener* listener) override {
        std::lock_guard lock(listenerMutex_);
        listener_ = listener;
    }
    // The key's bytes enter the fake filter as if the driver had seen the key.
    void keyChange(HidUsbFilter::KeyEvent event) override { filter_.pushBytes(event.bytes()); }
    bool isIntercepted(uint32_t code) const override {
        // The list's entries hold the usage's low byte and the page, as the driver compares them.
        const std::vector<uint8_t> list = filter_.interceptList();
        // The code's low byte is the usage and bits 16 to 23 the page: 0x00070004 gives usage 0x04
        // on page 0x07. Entries are 4 bytes, a trailing partial entry is skipped, and an entry
        // with both usage and page zero never matches.
        const HidUsbFilter::KeyEvent key{uint16_t(code & 0xFF), uint8_t(code >> 16), 0};
        for (size_t i = 0; i + 4 <= list.size(); i += 4) {
            const auto entry = HidUsbFilter::KeyEvent::fromBytes(&list[i]);
            if (entry.usage == key.usage && entry.usagePage == key.usagePage &&
                (entry.usage != 0 || entry.usagePage != 0))
                return true;
        }
        return false;
    }
    // False while no keyboard has been plugged in by plugKeyboard.
    bool isPlugged() const override { return keyboard_ && keyboard_->isPlugged(); }
    void plug() override {
        if (keyboard_)
            keyboard_->plug();
    }
    void unplug() override {
        if (keyboard_)
            keyboard_->unplug();
    }
    // -1 with no keyboard, as the service uses -1 for no version read.
    int32_t firmwareVersion() const override {
        return keyboard_ ? keyboard_->firmwareVersion() : -1;
    }
    void setFirmwareVersion(uint8_t major, uint8_t minor) override {
        if (keyboard_)
            keyboard_->setFirmwareVersion(major, minor);
    }
    std::optional<HidReport> mainLight() const override {
        return keyboard_ ? keyboard_->mainLight() : std::nullopt;
    }
    std::optional<HidReport> sideLight() const override {
        return keyboard_ ? keyboard_->sideLight() : std::nullopt;
    }
    std::vector<std::pair<HidReport, bool>> recentReports(size_t count) const override {
        std::vector<std::pair<HidReport, bool>> out;
        if (!keyboard_)
            return out;
        using Kind = sim::SimKeyboard::ReportKind;
        const auto log = keyboard_->reports();
        // Walks the log from the newest, skipping get-feature reads, until count are taken; the
        // reverse puts them oldest first. With count 2 and a log of output A, feature read,
        // feature B, output C, it takes C then B and returns B, C.
        for (auto it = log.rbegin(); it != log.rend() && out.size() < count; ++it)
            if (it->kind != Kind::GetFeature)
                out.emplace_back(it->bytes, it->kind == Kind::Output);
        std::reverse(out.begin(), out.end());
        return out;
    }

    std::ostream* echo_;
    sim::SimHidBackend hid_;
    sim::SimDeviceNotifier notices_;
    sim::FakeFilter filter_;
    std::shared_ptr<sim::SimVirtualHid> virtualKeyboard_ = std::make_shared<sim::SimVirtualHid>();
    std::unique_ptr<sim::SimKeyboard> keyboard_;
    mutable std::mutex listenerMutex_; // taken inside the devices' own locks
    Listener* listener_ = nullptr;
};

} // namespace

void Platform::registerFactories(SettingsRegistry& registry) {
    // The factory holds this platform, so the platform must stay alive while the registry may call
    // it.
    registry.setFactory<VHidev>([this] { return std::make_unique<VHidev>(hid()); });
}

std::unique_ptr<Platform> makeLinuxPlatform() {
    return std::make_unique<LinuxPlatform>();
}

std::unique_ptr<Platform> makeSimulatedPlatform(std::ostream* echo) {
    return std::make_unique<SimulatedPlatform>(echo);
}

platform::FolderWatcher& Platform::folderWatcher() {
    // Made on the first call; every later call returns the same watcher.
    if (!folderWatcher_)
        folderWatcher_ = std::make_unique<platform::InotifyFolderWatcher>();
    return *folderWatcher_;
}

platform::FocusWatcher& Platform::focusWatcher() {
    // The desktop is detected once, and its name is kept for focusDesktop().
    if (!focusWatcher_) {
        const platform::FocusDesktop desktop = platform::currentFocusDesktop();
        focusWatcher_ = platform::makeFocusWatcher(desktop);
        focusDesktop_ = platform::focusDesktopName(desktop);
    }
    return *focusWatcher_;
}

void Platform::setFocusWatcher(std::unique_ptr<platform::FocusWatcher> watcher) {
    focusWatcher_ = std::move(watcher);
    // A watcher set here reports no desktop name; a null one lets the next focusWatcher() make the
    // desktop's again.
    focusDesktop_.clear();
}

} // namespace keylume
