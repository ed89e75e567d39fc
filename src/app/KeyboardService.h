#pragma once
// The keyboard service: what the window and `keylumectl run` share of running the keyboard.
// It owns the keyboard channel, the one command sender (lights, version requests, the factory
// restore; paced, never blocking its caller), the filter monitor and the key binding engine, and
// it follows the keyboard's arrival and removal. What a front end shows comes out through the
// KeyboardView hooks.
//
// Threads: every call, every hook and every reaction to a device notice happens on the front
// end's own thread, the owner thread. Work from other threads (device notices, command results)
// reaches it through the poster the front end gives, which runs a function on the owner thread
// after those posted before it (a window: a queued invocation; keylumectl: its main loop). Work
// still posted when the service is gone does nothing. The start-up resend of the main light runs
// on the task thread.
//
// Before start(): the registry's DeviceConfig and settings files are loaded and the platform's
// factories registered (the virtual keyboard comes from the registry).
//
// Start-up, in this order: device notices taken, the keyboard opened (or NoKeyboard: nothing
// sent, no file written; or, when asked to, Waiting until it arrives), its version requested, the
// bound keys marked, the stored lights shown with list selection (saved again and sent), the main
// light's resend 2 s later posted to the task thread (called off by any main light sent before it
// runs: a profile switch, a reload, an edit, a factory restore), the binding engine started on the
// filter, the services checked.
//
// Keyboard arrival: reopened, version requested, lights shown with list selection, keys marked,
// restore pending cleared. Any arrival also reopens the filter, resends the intercept list and
// checks the services again. Keyboard removal: the channel closes and, unless a factory restore is
// pending or the system is asleep or waking, the program should end.
//
// Sleep (the platform's sleep watcher, taken with the notices): before the system sleeps the
// playback stops and every virtual key is released, while the system waits for it. On waking the
// keyboard is asked for its version again (reopened first when it went), and once it answers both
// lights are sent again. Until then its removal (a keyboard powered down in its sleep comes back
// as a new device) only closes the channel, and its arrival goes on as any.
//
// Destruction: notices let go, every virtual key released, the task thread stopped, waiting
// commands sent (when the keyboard is open), the engine stopped (playback ended, keys released),
// the filter closed (its intercept list cleared), the channel closed.

#include "app/CommandSender.h"
#include "app/FactoryRestore.h"
#include "app/KeyboardView.h"
#include "binding/FilterMonitor.h"
#include "platform/SleepWatcher.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace keylume {

class BindingEngine;
class HidDevice;
class IRunableThread;
class Platform;
class RunableThread;
class SettingsRegistry;
struct StartUpResendAim;

namespace platform {
struct DeviceNotice;
}

class KeyboardService {
public:
    // Runs a function on the owner thread, after the ones posted before it. Called from any
    // thread; it must outlive the platform's notice deliveries.
    using Poster = std::function<void(std::function<void()>)>;

    static constexpr std::chrono::milliseconds kResendDelay{2000};

    struct Options {
        // Where the start-up resend runs; none: a RunableThread of the service's own. A given
        // thread is started and stopped by its owner.
        IRunableThread* tasks = nullptr;
        // start() waits until the start-up commands reached the keyboard before the engine
        // starts (a front end without a window to keep responsive).
        bool waitForStartUpCommands = false;
        // Without the keyboard, start() waits for it (a start with the desktop, in the tray)
        // instead of giving up: its arrival finishes the start-up as if it had been there.
        bool waitForKeyboard = false;
        // Reads the settings files, run by start() once the keyboard is open and before
        // anything is shown or sent: reading may write a missing or damaged file anew, and a
        // start without the keyboard must leave every file as it was. None: the caller has
        // read them.
        std::function<void()> loadSettings;
    };

    // Waiting: no keyboard yet (waitForKeyboard); nothing sent, no file written until it comes.
    enum class StartResult { Running, NoKeyboard, Waiting };
    enum class FirmwareCheck {
        NoKeyboard,    // the keyboard is not open: kInsertKeyboard
        AlreadyLatest, // version 1.0: kFirmwareIsLatest
        Reread,        // reopened; the version is shown when it comes (or stays, when it fails)
    };

    KeyboardService(Platform& platform, SettingsRegistry& registry, KeyboardView& view, Poster post,
                    Options options);
    ~KeyboardService();
    KeyboardService(const KeyboardService&) = delete;
    KeyboardService& operator=(const KeyboardService&) = delete;

    StartResult start();

    // Menu command 1.
    FirmwareCheck checkFirmware();

    bool isKeyboardOpen() const;
    // major * 256 + minor; -1 while none was read or the keyboard is closed.
    int32_t firmwareVersion() const { return version_; }

    // Set from a confirmed factory restore until the keyboard is opened again: its removal then
    // does not end the program.
    bool restorePending() const { return restorePending_; }
    void setRestorePending(bool pending) { restorePending_ = pending; }

    // The factory restore, once the user confirmed it: restore pending set, the files reset,
    // the playback stopped, the empty intercept list sent, then through the sender a rest, the
    // side light of side effect 0 and the keyboard's restore command. hooks.showLighting and
    // clearKeyMarks are the window's; stopPlayback and sendInterceptList default to the
    // engine's. Returns the files that could not be written.
    std::vector<std::filesystem::path> restoreFactory(FactoryRestoreHooks hooks = {});

    // The last check, and a new one (the virtual keyboard is searched again when it is closed).
    ServiceStatus serviceStatus() const { return status_; }
    ServiceStatus checkServices();

    // The lights of the given effect (-1: the selected one) as the profiles hold them now, to
    // the sender; nothing for an index that names no effect (main 0 to 19, side 0 to 11).
    void sendMainLight(int effect);
    void sendSideLight(int sideEffect);
    // The stored lights chosen again as the lists would: a stored selection that names an
    // effect is saved again and sent; another (no effect, after a factory restore) is not.
    void chooseStoredLights();

    // Waits until every command given so far has gone out and its result was posted. False when
    // the limit passes first.
    bool settle(std::chrono::milliseconds limit);

    CommandSender& sender() { return *sender_; }
    BindingEngine& engine() { return *engine_; }
    HidUsbFilter::FilterMonitor& monitor() { return *monitor_; }

private:
    void onFilterNotice(HidUsbFilter::FilterMonitor::Notice notice);
    void onDeviceNotice(const platform::DeviceNotice& notice);
    void onSleep(platform::SleepWatcher::Change change);
    void takeNotices();
    void letGoOfNotices();
    void onCommandResult(const CommandSender::Result& result);
    void keyboardOpened();
    void showStoredLights();
    // The start-up from the opened keyboard on: version, marks, lights, resend, engine.
    void startRunning();
    // A newer main light is on its way: the start-up resend, if it has not run, never will.
    void cancelStartUpResend();

    Platform& platform_;
    SettingsRegistry& registry_;
    KeyboardView& view_;
    Poster post_;
    Options options_;

    // Shared with the start-up resend, which may outlive the service on a given task thread.
    std::shared_ptr<HidDevice> channel_;
    std::unique_ptr<HidUsbFilter::FilterMonitor> monitor_;
    std::unique_ptr<BindingEngine> engine_;
    std::unique_ptr<CommandSender> sender_;
    std::unique_ptr<RunableThread> ownTasks_;
    std::shared_ptr<StartUpResendAim>
        resendAim_; // the waiting start-up resend's, until a newer light

    bool started_ = false;
    bool waiting_ = false; // start() found no keyboard and waits for its arrival
    bool noticesTaken_ = false;
    int32_t version_ = -1;
    bool restorePending_ = false;
    // From the system's sleep until the keyboard answers after it: its removal ends nothing.
    bool aroundSleep_ = false;
    // The lights go again once the keyboard answers the version request made on waking.
    bool lightsOnAnswer_ = false;
    int unansweredAfterSleep_ = 0;
    bool lightsSinceSleep_ = false; // sent once the keyboard answered after the last sleep
    ServiceStatus status_;
    // Work posted to the owner thread holds this weakly and does nothing once it is gone.
    std::shared_ptr<KeyboardService*> self_;
};

} // namespace keylume
