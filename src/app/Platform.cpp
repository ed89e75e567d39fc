#include "app/Platform.h"

#include "app/SettingsRegistry.h"
#include "binding/VHidev.h"
#include "platform/linux/LinuxHidBackend.h"
#include "platform/linux/SocketFilterPort.h"
#include "platform/linux/UdevDeviceNotifier.h"
#include "platform/sim/FakeFilter.h"
#include "platform/sim/SimDeviceNotifier.h"
#include "platform/sim/SimHidBackend.h"
#include "platform/sim/SimKeyboard.h"
#include "platform/sim/SimVirtualHid.h"

namespace keylume {
namespace {

class LinuxPlatform : public Platform {
public:
    platform::HidBackend& hid() override { return hid_; }
    platform::DeviceNotifier& notices() override { return notices_; }
    platform::FilterPort& filter() override { return filter_; }

private:
    platform::LinuxHidBackend hid_;
    platform::UdevDeviceNotifier notices_;
    platform::SocketFilterPort filter_;
};

class SimulatedPlatform : public Platform {
public:
    explicit SimulatedPlatform(std::ostream* echo) : echo_(echo) {
        // The driver package is "installed": the virtual keyboard is there from the start.
        hid_.attach(virtualKeyboard_);
    }
    ~SimulatedPlatform() override {
        keyboard_.reset(); // before the backend and notifier it is plugged into
    }

    platform::HidBackend& hid() override { return hid_; }
    platform::DeviceNotifier& notices() override { return notices_; }
    platform::FilterPort& filter() override { return filter_; }

    void plugKeyboard(const DeviceConfig& config) override {
        if (keyboard_)
            return;
        keyboard_ = std::make_unique<sim::SimKeyboard>(hid_, notices_, config);
        keyboard_->setEcho(echo_);
    }
    sim::SimKeyboard* simKeyboard() override { return keyboard_.get(); }
    sim::SimVirtualHid* simVirtualKeyboard() override { return virtualKeyboard_.get(); }
    sim::FakeFilter* simFilter() override { return &filter_; }

private:
    std::ostream* echo_;
    sim::SimHidBackend hid_;
    sim::SimDeviceNotifier notices_;
    sim::FakeFilter filter_;
    std::shared_ptr<sim::SimVirtualHid> virtualKeyboard_ = std::make_shared<sim::SimVirtualHid>();
    std::unique_ptr<sim::SimKeyboard> keyboard_;
};

} // namespace

void Platform::registerFactories(SettingsRegistry& registry) {
    registry.setFactory<VHidev>([this] { return std::make_unique<VHidev>(hid()); });
}

std::unique_ptr<Platform> makeLinuxPlatform() {
    return std::make_unique<LinuxPlatform>();
}

std::unique_ptr<Platform> makeSimulatedPlatform(std::ostream* echo) {
    return std::make_unique<SimulatedPlatform>(echo);
}

} // namespace keylume
