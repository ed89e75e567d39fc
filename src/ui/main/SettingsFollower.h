#pragma once
// The main window's wiring to what changes its settings from outside: the settings watch (another
// program, keylumectl say, changed a file or switched the profile) and the automatic profile
// switch (the focused application's rule chose another profile). What changed is shown and sent:
// the keys marked anew and the intercept list sent, the stored lights shown and sent, the profile
// menus and the caption's profile refreshed, a failed switch said in the status line.
//
// Everything runs on the window thread; the other threads' news comes through the poster.
// Destruction stops the automatic switch first, then the watch.

#include "app/SettingsWatch.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace keylume {
class AutoProfileSwitch;
class KeyboardService;
class ProfileStore;
class SettingsRegistry;
class SettingsSaver;
namespace platform {
class FocusWatcher;
}
} // namespace keylume

namespace keylume::ui {

class DeviceStatusLine;
class KeyMarks;
class LightingPage;
class ProfileMenus;

class SettingsFollower {
public:
    using Poster = std::function<void(std::function<void()>)>;

    // The parts of the window that show what changed.
    struct Window {
        LightingPage* lighting = nullptr;
        KeyMarks* keyMarks = nullptr;
        DeviceStatusLine* status = nullptr;
        // True while the binding dialog edits the macro library in memory (saved as it closes).
        std::function<bool()> editingMacros;
        // The active profile shown again (in the caption).
        std::function<void()> showActiveProfile;
        // Waits until the settings files hold every change made so far (before a switch).
        std::function<void()> flush;
    };

    SettingsFollower(KeyboardService& service, SettingsRegistry& registry,
                     const SettingsSaver* saver, Poster post, Window window);
    ~SettingsFollower();
    SettingsFollower(const SettingsFollower&) = delete;
    SettingsFollower& operator=(const SettingsFollower&) = delete;

    // Starts following the settings folder. Without a watch the window works as before; only
    // other programs' changes go unseen.
    void startWatch(platform::FolderWatcher& watcher);
    // The profile menus to refresh as profiles come, go and switch, and to offer the automatic
    // switching's rules; none without a settings folder.
    void setProfileMenus(ProfileMenus* profiles);
    // After the watch, which takes each switch in: the first focus report may switch.
    void startAutomaticSwitching(ProfileStore& store, platform::FocusWatcher& focus,
                                 const std::string& desktop);

    // The window's own writes of this file are done: a write that took in another program's
    // change shows it.
    void checkPath(const std::filesystem::path& path);

    AutoProfileSwitch* autoSwitch() const { return autoSwitch_.get(); }

private:
    void reloaded(SettingsWatch::File file);
    void profilesChanged();

    KeyboardService& service_;
    SettingsRegistry& registry_;
    const SettingsSaver* saver_;
    Poster post_;
    Window window_;
    ProfileMenus* profiles_ = nullptr;
    std::string desktop_; // what follows the focus, for the rules editor
    std::unique_ptr<SettingsWatch> watch_;
    // Goes before the watch, the profile store and the saver.
    std::unique_ptr<AutoProfileSwitch> autoSwitch_;
};

} // namespace keylume::ui
