/*
 * Picks the desktop whose focus watcher to build from environment variables, then builds it.
 * focusDesktopOf tests the variables in a fixed order, and currentFocusDesktop feeds it the
 * process environment. makeFocusWatcher maps the result to a backend, or to a NoFocusWatcher
 * carrying the matching reason sentence. focusDesktopName gives the short display name for the
 * desktops that have a backend.
 */
#include "platform/linux/FocusSession.h"

#include "platform/linux/FocusReasons.h"
#include "platform/linux/XcbFocusWatcher.h"
#include "platform/linux/gnome/GnomeFocusWatcher.h"
#include "platform/linux/hyprland/HyprlandFocusWatcher.h"
#include "platform/linux/kwin/KWinFocusWatcher.h"
#include "platform/linux/sway/SwayFocusWatcher.h"

#include <cstdlib>
#include <string_view>

namespace keylume::platform {
namespace {

// Where nothing can follow the focus: start() fails, saying why.
class NoFocusWatcher : public FocusWatcher {
public:
    // Stands in where nothing can follow the focus: start() always fails, and why() returns the
    // fixed sentence given at construction.
    explicit NoFocusWatcher(std::string why) : why_(std::move(why)) {}
    bool start(Handler) override { return false; }
    void stop() override {}
    std::string why() const override { return why_; }

private:
    const std::string why_;
};

// Whether the colon-separated list names desktop ("ubuntu:GNOME"), ASCII case-insensitively.
bool names(std::string_view list, std::string_view desktop) {
    // Walks the colon-separated items. For "ubuntu:GNOME" and "gnome", "ubuntu" differs in length,
    // then "GNOME" matches; an empty list gives false.
    while (!list.empty()) {
        const std::size_t end = list.find(':');
        const std::string_view item = list.substr(0, end);
        bool same = item.size() == desktop.size();
        for (std::size_t i = 0; same && i < item.size(); ++i)
            same = (item[i] | 0x20) == (desktop[i] | 0x20);
        if (same)
            return true;
        // When no colon is left, the whole rest is dropped and the loop ends.
        list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
    }
    return false;
}

} // namespace

FocusDesktop focusDesktopOf(const std::function<std::string(const char*)>& environment) {
    // Sway and Hyprland are tested before WAYLAND_DISPLAY because they are Wayland sessions too;
    // when both SWAYSOCK and HYPRLAND_INSTANCE_SIGNATURE are set, sway wins.
    if (!environment("SWAYSOCK").empty())
        return FocusDesktop::Sway;
    if (!environment("HYPRLAND_INSTANCE_SIGNATURE").empty())
        return FocusDesktop::Hyprland;
    if (!environment("WAYLAND_DISPLAY").empty()) {
        const std::string desktop = environment("XDG_CURRENT_DESKTOP");
        if (names(desktop, "KDE"))
            return FocusDesktop::KdeWayland;
        if (names(desktop, "GNOME"))
            return FocusDesktop::GnomeWayland;
        return FocusDesktop::OtherWayland;
    }
    // KDE Plasma and GNOME on X11 publish the active window as every EWMH desktop does.
    if (!environment("DISPLAY").empty())
        return FocusDesktop::X11;
    return FocusDesktop::None;
}

FocusDesktop currentFocusDesktop() {
    // An unset variable becomes an empty string, which focusDesktopOf treats as absent.
    return focusDesktopOf([](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    });
}

std::string focusDesktopName(FocusDesktop desktop) {
    switch (desktop) {
    case FocusDesktop::X11:
        return "X11";
    case FocusDesktop::Sway:
        return "sway";
    case FocusDesktop::Hyprland:
        return "Hyprland";
    case FocusDesktop::KdeWayland:
        return "KWin";
    case FocusDesktop::GnomeWayland:
        return "GNOME Shell";
    // OtherWayland and None have no backend, so their name is empty.
    default:
        return {};
    }
}

std::unique_ptr<FocusWatcher> makeFocusWatcher(FocusDesktop desktop) {
    switch (desktop) {
    case FocusDesktop::X11:
        return std::make_unique<XcbFocusWatcher>();
    case FocusDesktop::Sway:
        return makeSwayFocusWatcher();
    case FocusDesktop::Hyprland:
        return makeHyprlandFocusWatcher();
    case FocusDesktop::KdeWayland:
        return makeKWinFocusWatcher();
    case FocusDesktop::GnomeWayland:
        return makeGnomeFocusWatcher();
    case FocusDesktop::OtherWayland:
        return std::make_unique<NoFocusWatcher>(reason::kOtherWayland);
    case FocusDesktop::None:
        break;
    }
    // None, or a value no case names, gets the no-session sentence.
    return std::make_unique<NoFocusWatcher>(reason::kNoSession);
}

} // namespace keylume::platform
