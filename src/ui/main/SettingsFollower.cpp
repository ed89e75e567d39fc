/*
 * Connects the settings watch and the automatic profile switch to the main window. Each is built
 * with hooks that capture this follower, and each hook turns news into a refresh of the parts in
 * Window or a send through the KeyboardService. startWatch comes before startAutomaticSwitching.
 * setProfileMenus may come before or after it, because startAutomaticSwitching offers the rules to
 * any menus already set. Window members may be null or empty, and each use of them is checked
 * first.
 */
#include "ui/main/SettingsFollower.h"

#include "app/AutoProfileSwitch.h"
#include "app/KeyboardService.h"
#include "app/SettingsSaver.h"
#include "binding/BindingEngine.h"
#include "ui/main/DeviceStatusLine.h"
#include "ui/main/KeyMarks.h"
#include "ui/main/LightingPage.h"
#include "ui/main/ProfileMenus.h"

#include <QCoreApplication>

#include <utility>

namespace keylume::ui {

SettingsFollower::SettingsFollower(KeyboardService& service, SettingsRegistry& registry,
                                   const SettingsSaver* saver, Poster post, Window window)
    : service_(service), registry_(registry), saver_(saver), post_(std::move(post)),
      window_(std::move(window)) {}

// Reset explicitly, the automatic switch before the watch, so the teardown order does not rest on
// the order the members are declared in.
SettingsFollower::~SettingsFollower() {
    autoSwitch_.reset();
    watch_.reset();
}

void SettingsFollower::startWatch(platform::FolderWatcher& watcher) {
    SettingsWatch::Hooks hooks;
    hooks.reloaded = [this](SettingsWatch::File file) { reloaded(file); };
    hooks.keptFilesChanged = [this] {
        if (window_.status)
            window_.status->refresh();
    };
    // A macro of the profile before does not play on into the next one.
    hooks.profileSwitched = [this] {
        service_.engine().stopPlayback();
        profilesChanged();
    };
    // One made, renamed or deleted by another program shows in an open chooser at once.
    hooks.profilesChanged = [this] { profilesChanged(); };
    // Only the macro file is ever held back, and only while editingMacros says the dialog is
    // editing. With no editingMacros callback, every file may reload.
    hooks.mayReload = [this](SettingsWatch::File file) {
        return file != SettingsWatch::File::Macros || !window_.editingMacros ||
               !window_.editingMacros();
    };
    // Without a saver, no write counts as pending.
    hooks.writesPending = [this](const std::filesystem::path& path) {
        return saver_ && saver_->pending(path);
    };
    watch_ = std::make_unique<SettingsWatch>(watcher, registry_, post_, std::move(hooks));
    watch_->start();
}

void SettingsFollower::startAutomaticSwitching(ProfileStore& store, platform::FocusWatcher& focus,
                                               const std::string& desktop) {
    AutoProfileSwitch::Hooks hooks;
    // Bounded by the window: a stuck disk costs a moment, not the window.
    hooks.beforeSwitch = [this] {
        if (window_.flush)
            window_.flush();
    };
    // On success the status line gets an empty string, which clears an earlier failure. On
    // failure, target fills %1 and the store's error fills %2.
    hooks.switched = [this](const std::string& target, const ProfileStore::Result& result) {
        if (!window_.status)
            return;
        window_.status->setAutoSwitchError(
            result.ok
                ? QString()
                : QCoreApplication::translate(
                      "", "Automatic switching to the profile \"%1\" failed: %2")
                      .arg(QString::fromStdString(target), QString::fromStdString(result.error)));
    };
    autoSwitch_ = std::make_unique<AutoProfileSwitch>(store, focus, post_, std::move(hooks));
    autoSwitch_->start();
    // desktop_ must be set before setProfileMenus, which copies it into the menus' access. Calling
    // it now offers the rules to menus that were set while autoSwitch_ was still null.
    desktop_ = desktop;
    setProfileMenus(profiles_);
}

void SettingsFollower::setProfileMenus(ProfileMenus* profiles) {
    profiles_ = profiles;
    // startAutomaticSwitching calls this again, so returning early here loses nothing.
    if (!profiles_ || !autoSwitch_)
        return;
    ProfileMenus::AutomaticSwitching access;
    access.desktop = QString::fromStdString(desktop_);
    // These read autoSwitch_ at each call, so the menus see its current reason and last
    // application rather than copies taken now.
    access.unavailable = [this] { return QString::fromStdString(autoSwitch_->why()); };
    access.lastApplication = [this] {
        return QString::fromStdString(autoSwitch_->lastApplication());
    };
    access.rulesSaved = [this] { autoSwitch_->rulesChanged(); };
    profiles_->setAutomaticSwitching(std::move(access));
}

void SettingsFollower::checkPath(const std::filesystem::path& path) {
    if (watch_)
        watch_->checkPath(path);
}

void SettingsFollower::profilesChanged() {
    if (profiles_)
        profiles_->refresh();
    if (window_.showActiveProfile)
        window_.showActiveProfile();
}

void SettingsFollower::reloaded(SettingsWatch::File file) {
    switch (file) {
    case SettingsWatch::File::Bindings:
        if (window_.keyMarks)
            window_.keyMarks->showAgain();
        service_.engine().sendInterceptList();
        break;
    // Either light file shows the stored lights again, but each case sends only its own light.
    case SettingsWatch::File::MainLight:
        if (window_.lighting)
            window_.lighting->showStoredLightsQuietly();
        service_.sendMainLight(-1);
        break;
    case SettingsWatch::File::SideLight:
        if (window_.lighting)
            window_.lighting->showStoredLightsQuietly();
        service_.sendSideLight(-1);
        break;
    case SettingsWatch::File::Macros:
        break; // the binding dialog reads the library when it opens
    }
}

} // namespace keylume::ui
