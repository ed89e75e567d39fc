#include "app/KeyboardService.h"

#include "app/KeyboardAccess.h"
#include "app/Platform.h"
#include "app/SettingsRegistry.h"
#include "binding/BaseRunable.h"
#include "binding/BindingEngine.h"
#include "binding/BindingTable.h"
#include "binding/FilterMonitor.h"
#include "binding/RunableThread.h"
#include "binding/VHidev.h"
#include "hid/DeviceNotices.h"
#include "hid/HidDevice.h"
#include "keyboard/KeyboardCommands.h"
#include "keyboard/LightingProfile.h"
#include "keyboard/SideLightProfile.h"

namespace keylume {
namespace {

constexpr int32_t kLatestFirmware = 0x0100;

// The start-up resend: the start-up form of the main light, unpaced, on the task thread. It
// holds the channel itself, so a task thread that outlives the service sends into a closed
// channel rather than into freed memory.
class StartUpResend final : public BaseRunable {
public:
    StartUpResend(std::shared_ptr<HidDevice> channel, const LightingProfile& profile)
        : channel_(std::move(channel)), profile_(profile) {}

    bool isValid() const override { return channel_ != nullptr; }
    std::unique_ptr<BaseRunable> clone() const override {
        return std::make_unique<StartUpResend>(*this);
    }
    int run(int32_t effect, int32_t, const uint8_t*, int32_t) override {
        return sendMainLightAtStartUp(*channel_, profile_, effect);
    }

private:
    std::shared_ptr<HidDevice> channel_;
    const LightingProfile& profile_;
};

} // namespace

KeyboardService::KeyboardService(Platform& platform, SettingsRegistry& registry, KeyboardView& view,
                                 Poster post, Options options)
    : platform_(platform), registry_(registry), view_(view), post_(std::move(post)),
      options_(options), channel_(std::make_shared<HidDevice>(platform.hid())),
      monitor_(std::make_unique<HidUsbFilter::FilterMonitor>(platform.filter())),
      engine_(
          std::make_unique<BindingEngine>(registry.get<BindingTable>(), registry.get<VHidev>())),
      self_(std::make_shared<KeyboardService*>(this)) {
    std::weak_ptr<KeyboardService*> self = self_;
    sender_ = std::make_unique<CommandSender>(
        *channel_, [self, post = post_](const CommandSender::Result& result) {
            post([self, result] {
                if (auto service = self.lock())
                    (*service)->onCommandResult(result);
            });
        });
}

KeyboardService::~KeyboardService() {
    self_.reset(); // posted work that is still on its way does nothing from here on
    if (noticesTaken_)
        platform_.notices().setHandler({});
    registry_.get<VHidev>().releaseAll();
    if (ownTasks_)
        ownTasks_->stop();
    sender_->stop(channel_->isOpen()); // the last slider position still reaches the keyboard
    engine_.reset();
    monitor_.reset();
    channel_->Close();
}

KeyboardService::StartResult KeyboardService::start() {
    if (started_)
        return StartResult::Running;
    // Notices are taken before the keyboard is opened, so none between the two is missed; they
    // wait on the owner thread until start() has returned.
    std::weak_ptr<KeyboardService*> self = self_;
    Poster post = post_;
    platform_.notices().setHandler([self, post](const platform::DeviceNotice& notice) {
        post([self, notice] {
            if (auto service = self.lock())
                (*service)->onDeviceNotice(notice);
        });
    });
    noticesTaken_ = true;

    if (!openKeyboard(*channel_, registry_.deviceConfig())) {
        version_ = -1;
        if (options_.waitForKeyboard) {
            waiting_ = true; // the notices stay taken: the keyboard's arrival goes on from here
            return StartResult::Waiting;
        }
        platform_.notices().setHandler({});
        noticesTaken_ = false;
        return StartResult::NoKeyboard;
    }
    startRunning();
    return StartResult::Running;
}

void KeyboardService::startRunning() {
    if (options_.loadSettings)
        options_.loadSettings();
    keyboardOpened();
    view_.markBoundKeys();
    showStoredLights();

    auto& main = registry_.get<LightingProfile>();
    auto resend = std::make_unique<StartUpResend>(channel_, main);
    resend->first = main.selected();
    resend->period = static_cast<uint32_t>(kResendDelay.count());
    resend->runsLeft = 1;
    if (options_.tasks) {
        options_.tasks->post(std::move(resend), false);
    } else {
        ownTasks_ = std::make_unique<RunableThread>();
        ownTasks_->post(std::move(resend), false);
        ownTasks_->start(nullptr);
    }

    if (options_.waitForStartUpCommands)
        sender_->waitUntilIdle(std::chrono::seconds(10)); // bounded: a stuck keyboard cannot hang

    // The filter's notices come on the monitor thread; what they ask is done on the owner's.
    std::weak_ptr<KeyboardService*> self = self_;
    Poster post = post_;
    monitor_->setNoticeHandler([self, post](HidUsbFilter::FilterMonitor::Notice notice) {
        post([self, notice] {
            if (auto service = self.lock())
                (*service)->onFilterNotice(notice);
        });
    });
    engine_->start(*monitor_);
    started_ = true;
    checkServices();
}

void KeyboardService::keyboardOpened() {
    sender_->restartPacing();
    sender_->requestVersion();
}

bool KeyboardService::isKeyboardOpen() const {
    return channel_->isOpen();
}

KeyboardService::FirmwareCheck KeyboardService::checkFirmware() {
    if (!channel_->isOpen())
        return FirmwareCheck::NoKeyboard;
    if (version_ == kLatestFirmware)
        return FirmwareCheck::AlreadyLatest;
    channel_->Close();
    if (openKeyboard(*channel_, registry_.deviceConfig()))
        keyboardOpened();
    else
        version_ = -1; // the label keeps its text
    return FirmwareCheck::Reread;
}

std::vector<std::filesystem::path> KeyboardService::restoreFactory(FactoryRestoreHooks hooks) {
    restorePending_ = true; // the keyboard's disconnection after the command must not end us
    if (!hooks.stopPlayback)
        hooks.stopPlayback = [this] { engine_->stopPlayback(); };
    if (!hooks.sendInterceptList)
        hooks.sendInterceptList = [this] { engine_->sendInterceptList(); };
    FactoryRestoreCommands commands;
    commands.rest = [this] { sender_->restartPacing(); };
    commands.sendSideLight = [this] { sendSideLight(-1); };
    commands.sendRestore = [this] {
        sender_->sendFactoryRestore();
        return size_t{0}; // not known yet; the result is not shown anyway
    };
    return runFactoryRestore(registry_, commands, hooks).unsaved;
}

ServiceStatus KeyboardService::checkServices() {
    auto& vhidev = registry_.get<VHidev>();
    ServiceStatus status;
    status.virtualKeyboard = vhidev.isOpen() || vhidev.open();
    status.virtualKeyboardRefused = !status.virtualKeyboard && vhidev.refused();
    status.filter = monitor_->device().isOpen();
    status.filterRefused = !status.filter && platform_.filter().lastOpenError() ==
                                                 platform::FilterOpenError::NotAllowed;
    status_ = status;
    view_.showServiceStatus(status_);
    return status_;
}

void KeyboardService::onCommandResult(const CommandSender::Result& result) {
    if (result.kind != CommandSender::Kind::VersionRequest || !result.version)
        return; // a failed version request keeps the version; lights and restore are not shown
    if (!channel_->isOpen())
        return; // the keyboard went meanwhile: its version is -1 now
    version_ = *result.version;
    view_.showFirmwareVersion(version_);
}

void KeyboardService::onDeviceNotice(const platform::DeviceNotice& notice) {
    if (waiting_) {
        // Any interface of the keyboard may announce it; the search opens its command interface.
        if (notice.kind != platform::DeviceNotice::Kind::Removal &&
            isKeyboardNotice(notice, registry_.deviceConfig()) &&
            openKeyboard(*channel_, registry_.deviceConfig())) {
            waiting_ = false;
            startRunning();
        }
        return;
    }
    if (!started_)
        return;
    const auto fields = parseDevicePath(notice.path);
    if (!fields)
        return; // no HID interface
    const bool isKeyboard = isKeyboardNotice(notice, registry_.deviceConfig());

    if (notice.kind == platform::DeviceNotice::Kind::Removal) {
        if (fields->vendorId == VHidev::kVendorId && fields->productId == VHidev::kProductId) {
            // The virtual keyboard's service stopped: say so now rather than at the next arrival.
            auto& vhidev = registry_.get<VHidev>();
            if (vhidev.isOpen() && !vhidev.open())
                checkServices();
        }
        if (!isKeyboard)
            return;
        channel_->Close();
        version_ = -1;
        if (!restorePending_)
            view_.programShouldEnd();
        return;
    }

    if (isKeyboard) {
        if (channel_->Open(notice.path, platform::kReadWriteShared)) {
            keyboardOpened();
            showStoredLights();
            view_.markBoundKeys();
            restorePending_ = false;
        } else {
            version_ = -1; // a failed open waits for the next arrival
        }
    }
    // Any arrival may be the filter's keyboard or a service coming back: the filter is opened
    // again and takes the bound keys anew on its new handle.
    monitor_->open();
    engine_->sendInterceptList();
    checkServices();
}

void KeyboardService::onFilterNotice(HidUsbFilter::FilterMonitor::Notice notice) {
    if (notice == HidUsbFilter::FilterMonitor::Notice::Released) {
        // The panic chord: the user wants the keyboard back. Nothing bound plays on, and no key
        // of ours stays down (the filter sends no releases from now on). The bound keys are
        // taken again at the next change of the bindings or the next start.
        engine_->stopPlayback();
        registry_.get<VHidev>().releaseAll();
        return;
    }
    // A restarted filter knows no list of ours.
    engine_->sendInterceptList();
    checkServices();
}

void KeyboardService::sendMainLight(int effect) {
    if (auto report = mainLightReport(registry_.get<LightingProfile>(), effect))
        sender_->sendMainLight(*report);
}

void KeyboardService::sendSideLight(int sideEffect) {
    if (auto report = sideLightReport(registry_.get<SideLightProfile>(), sideEffect))
        sender_->sendSideLight(*report);
}

void KeyboardService::chooseStoredLights() {
    // A list selects only an entry it has: a stored selection outside the list (no effect after
    // a factory restore) is neither saved again nor sent.
    auto& main = registry_.get<LightingProfile>();
    const int effect = main.selected();
    if (effect >= 0 && effect < LightingProfile::kEffectCount) {
        main.select(effect); // a file that cannot be written keeps the choice in memory
        sendMainLight(effect);
    }
    auto& side = registry_.get<SideLightProfile>();
    const int sideEffect = side.selected();
    if (sideEffect >= 0 && sideEffect < SideLightProfile::kEntryCount) {
        side.select(sideEffect);
        sendSideLight(sideEffect);
    }
}

void KeyboardService::showStoredLights() {
    if (!view_.showLightsWithListSelection())
        chooseStoredLights();
}

bool KeyboardService::settle(std::chrono::milliseconds limit) {
    return sender_->waitUntilIdle(limit);
}

} // namespace keylume
