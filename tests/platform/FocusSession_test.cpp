// The desktop whose focus is followed, judged from the session's environment.

#include "platform/linux/FocusReasons.h"
#include "platform/linux/FocusSession.h"
#include "platform/linux/gnome/GnomeFocusWatcher.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace keylume::platform;

// Each case is run through focusDesktopOf with a lookup over its own map. The cases show the order
// of the checks: SWAYSOCK and HYPRLAND_INSTANCE_SIGNATURE win over WAYLAND_DISPLAY, and a Wayland
// display wins over DISPLAY. XDG_CURRENT_DESKTOP is split at colons and each entry matched whole,
// so "ubuntu:GNOME" is GNOME Shell while "GNOME-Flashback" is not.
TEST(FocusSession, TheEnvironmentPicksTheBackend) {
    using Env = std::map<std::string, std::string>;
    const struct {
        Env env;
        FocusDesktop desktop;
    } cases[] = {
        {{{"SWAYSOCK", "/run/user/1000/sway-ipc.sock"}, {"WAYLAND_DISPLAY", "wayland-1"}},
         FocusDesktop::Sway},
        {{{"HYPRLAND_INSTANCE_SIGNATURE", "abc"}, {"WAYLAND_DISPLAY", "wayland-1"}},
         FocusDesktop::Hyprland},
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"XDG_CURRENT_DESKTOP", "KDE"}},
         FocusDesktop::KdeWayland},
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}},
         FocusDesktop::GnomeWayland},
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "labwc:wlroots"}},
         FocusDesktop::OtherWayland},
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "GNOME-Flashback"}},
         FocusDesktop::OtherWayland}, // a whole name in the list, not a part
        // On X11 every EWMH desktop, KDE's and GNOME's too, names its active window.
        {{{"DISPLAY", ":0"}, {"XDG_CURRENT_DESKTOP", "KDE"}}, FocusDesktop::X11},
        {{{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", ""}}, FocusDesktop::X11},
        {{}, FocusDesktop::None},
    };
    for (const auto& c : cases) {
        // The lookup gives an empty string for a missing name, so an unset variable and one set to
        // "" look alike; the X11 case with an empty WAYLAND_DISPLAY relies on that.
        const FocusDesktop got = focusDesktopOf([&](const char* name) {
            const auto it = c.env.find(name);
            return it == c.env.end() ? std::string() : it->second;
        });
        EXPECT_EQ(got, c.desktop) << testing::PrintToString(c.env);
    }
}

// Desktops with nothing to follow the focus still get a watcher, one whose start fails at once
// with the reason to show, and they have no name to display.
TEST(FocusSession, WhereNothingCanFollowTheFocusStartSaysWhy) {
    const struct {
        FocusDesktop desktop;
        const char* why;
    } cases[] = {
        {FocusDesktop::OtherWayland, reason::kOtherWayland},
        {FocusDesktop::None, reason::kNoSession},
    };
    for (const auto& c : cases) {
        auto watcher = makeFocusWatcher(c.desktop);
        EXPECT_FALSE(watcher->start([](const FocusedWindow&) {}));
        EXPECT_EQ(watcher->why(), c.why);
        EXPECT_EQ(focusDesktopName(c.desktop), "");
    }
    // The Wayland desktops served by KWin and GNOME Shell are named after them.
    EXPECT_EQ(focusDesktopName(FocusDesktop::KdeWayland), "KWin");
    EXPECT_EQ(focusDesktopName(FocusDesktop::GnomeWayland), "GNOME Shell");
    // What to do names the extension that the package ships.
    EXPECT_NE(std::string(reason::kGnomeExtensionOff).find(kGnomeExtensionUuid), std::string::npos);
}
