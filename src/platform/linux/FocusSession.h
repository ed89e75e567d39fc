#pragma once
// Which desktop the focus is followed on, judged from the session's environment: sway
// ($SWAYSOCK), Hyprland ($HYPRLAND_INSTANCE_SIGNATURE), KDE Plasma on Wayland (KWin, from
// $XDG_CURRENT_DESKTOP), X11 where $DISPLAY is set and $WAYLAND_DISPLAY is not; GNOME on Wayland
// and other Wayland compositors are named so that the reason given is theirs.

#include "platform/FocusWatcher.h"

#include <functional>
#include <memory>
#include <string>

namespace keylume::platform {

enum class FocusDesktop { X11, Sway, Hyprland, KdeWayland, GnomeWayland, OtherWayland, None };

// environment: a variable's value, empty when unset.
FocusDesktop focusDesktopOf(const std::function<std::string(const char*)>& environment);
// The process's own environment.
FocusDesktop currentFocusDesktop();

// The name of what follows the focus there ("sway", "Hyprland", "X11"); empty where nothing
// can.
std::string focusDesktopName(FocusDesktop desktop);

// The desktop's watcher; where none can follow the focus, one whose start() fails with the
// reason and what to do.
std::unique_ptr<FocusWatcher> makeFocusWatcher(FocusDesktop desktop);

} // namespace keylume::platform
