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

#include <mutex>
#include <utility>

namespace keylume {
namespace {

constexpr int32_t kLatestFirmware = 0x0100;
// Version requests on waking before the lights are given up (one per pacing interval).
constexpr int kAsksAfterSleep = 20;

} // namespace

// Whether the waiting start-up resend still may send; shared by it and the service.
struct StartUpResendAim {
    std::mutex mutex;
    bool cancelled = false;
};

namespace {

// The start-up resend: the start-up form of the main light, unpaced, on the task thread. It
// holds the channel itself, so a task thread that outlives the service sends into a closed
// channel rather than into freed memory. A main light sent after it was posted (a profile switch,
// a reload, an edit, a factory restore) makes it pointless and wrong: the effect it was aimed at
// may be gone, so it is called off, and one that is sending finishes before the newer light goes.
class StartUpResend final : public BaseRunable {
public:
    using Aim = StartUpResendAim;

    StartUpResend(std::shared_ptr<HidDevice> channel, const LightingProfile& profile,
                  std::shared_ptr<Aim> aim)
        : channel_(std::move(channel)), profile_(profile), aim_(std::move(aim)) {}

    bool isValid() const override { return channel_ != nullptr; }
    std::unique_ptr<BaseRunable> clone() const override {
        return std::make_unique<StartUpResend>(*this);
    }
    int run(int32_t effect, int32_t, const uint8_t*, int32_t) override {
        std::lock_guard lock(aim_->mutex);
        if (aim_->cancelled)
            return 0;
        return sendMainLightAtStartUp(*channel_, profile_, effect);
    }

private:
    std::shared_ptr<HidDevice> channel_;
    const LightingProfile& profile_;
    std::shared_ptr<Aim> aim_;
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
    letGoOfNotices();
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
    takeNotices();

    if (!openKeyboard(*channel_, registry_.deviceConfig())) {
        version_ = -1;
        if (options_.waitForKeyboard) {
            waiting_ = true; // the notices stay taken: the keyboard's arrival goes on from here
            return StartResult::Waiting;
        }
        letGoOfNotices();
        return StartResult::NoKeyboard;
    }
    startRunning();
    return StartResult::Running;
}

void KeyboardService::takeNotices() {
    std::weak_ptr<KeyboardService*> self = self_;
    Poster post = post_;
    platform_.notices().setHandler([self, post](const platform::DeviceNotice& notice) {
        post([self, notice] {
            if (auto service = self.lock())
                (*service)->onDeviceNotice(notice);
        });
    });
    // The hold goes with the posted work: the system sleeps once our keys are released.
    platform_.sleepWatcher().setHandler(
        [self, post](platform::SleepWatcher::Change change, std::shared_ptr<void> hold) {
            post([self, change, hold = std::move(hold)] {
                if (auto service = self.lock())
                    (*service)->onSleep(change);
            });
        });
    noticesTaken_ = true;
}

void KeyboardService::letGoOfNotices() {
    if (!noticesTaken_)
        return;
    platform_.notices().setHandler({});
    platform_.sleepWatcher().setHandler({});
    noticesTaken_ = false;
}

void KeyboardService::startRunning() {
    if (options_.loadSettings)
        options_.loadSettings();
    keyboardOpened();
    view_.markBoundKeys();
    showStoredLights();

    auto& main = registry_.get<LightingProfile>();
    auto aim = std::make_shared<StartUpResendAim>();
    resendAim_ = aim;
    auto resend = std::make_unique<StartUpResend>(channel_, main, std::move(aim));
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
    cancelStartUpResend();  // the restored keyboard shows no effect; nor does the window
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
    if (result.kind != CommandSender::Kind::VersionRequest)
        return; // lights and restore are not shown
    if (!channel_->isOpen())
        return; // the keyboard went meanwhile: its version is -1 now
    if (!result.version) {
        // A failed version request keeps the version. A keyboard just woken may not answer
        // yet: it is asked again, a bounded number of times, at the sender's pace.
        if (lightsOnAnswer_ && ++unansweredAfterSleep_ < kAsksAfterSleep)
            sender_->requestVersion();
        return;
    }
    version_ = *result.version;
    view_.showFirmwareVersion(version_);
    // The keyboard answers on this channel: it is back from the system's sleep.
    aroundSleep_ = false;
    if (std::exchange(lightsOnAnswer_, false)) {
        showStoredLights();
        lightsSinceSleep_ = true;
    }
}

void KeyboardService::onSleep(platform::SleepWatcher::Change change) {
    if (change == platform::SleepWatcher::Change::Sleeping) {
        // A key held as the system sleeps would stay down for it after the wake.
        aroundSleep_ = true;
        lightsSinceSleep_ = false;
        engine_->stopPlayback();
        registry_.get<VHidev>().releaseAll();
        return;
    }
    // A start waiting for the keyboard goes on at its arrival; a keyboard that came back and
    // answered before the wake was announced has its lights already.
    if (!started_ || lightsSinceSleep_)
        return;
    aroundSleep_ = true;
    if (!channel_->isOpen()) {
        // It went in the sleep and its arrival may have come before the wake: look for it.
        if (!openKeyboard(*channel_, registry_.deviceConfig()))
            return; // its arrival will open it
        view_.markBoundKeys();
        monitor_->open();
        engine_->sendInterceptList();
    }
    // A keyboard powered down in the sleep lost its lights: they go again once it answers.
    lightsOnAnswer_ = true;
    unansweredAfterSleep_ = 0;
    keyboardOpened();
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
        lightsOnAnswer_ = false;
        if (!restorePending_ && !aroundSleep_)
            view_.programShouldEnd();
        return;
    }

    if (isKeyboard) {
        if (channel_->Open(notice.path, platform::kReadWriteShared)) {
            keyboardOpened();
            // Back from the sleep, it may take a moment to answer: its lights wait for that.
            if (aroundSleep_) {
                lightsOnAnswer_ = true;
                unansweredAfterSleep_ = 0;
            } else {
                showStoredLights();
            }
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

void KeyboardService::cancelStartUpResend() {
    const auto aim = std::exchange(resendAim_, nullptr);
    if (!aim)
        return;
    // Waits for a resend that is sending this moment, so that the newer light goes after it.
    std::lock_guard lock(aim->mutex);
    aim->cancelled = true;
}

void KeyboardService::sendMainLight(int effect) {
    cancelStartUpResend();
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
