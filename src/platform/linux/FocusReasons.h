/*
 * Holds every sentence a Linux focus watcher can report through why(), each as a fixed inline
 * constant so the text never varies between callers. The constants are grouped by desktop (sway,
 * Hyprland, KWin, GNOME Shell, X11), then the session-level cases. kAll collects them together
 * with the shared kFocusSignalEnded, so code can walk the complete set.
 */
#pragma once
// Every line a Linux focus watcher's why() can say: fixed sentences, so that the window
// translates each as it stands (the language packs hold them all).

#include "platform/FocusWatcher.h"

namespace keylume::platform::reason {

inline constexpr char kCannotWatch[] = "Keylume cannot follow the focused application here.";
inline constexpr char kSwayNoSocket[] = "Cannot connect to sway's IPC socket (SWAYSOCK).";
inline constexpr char kSwayRefused[] = "sway refused to report window focus changes.";
inline constexpr char kSwayUnreadable[] = "sway sent a message Keylume cannot read.";
inline constexpr char kHyprlandNoSocket[] =
    "Cannot connect to Hyprland's event socket (HYPRLAND_INSTANCE_SIGNATURE).";
// The KWin sentences belong to FocusDesktop::KdeWayland and the GNOME ones to GnomeWayland.
inline constexpr char kKdeNoBus[] =
    "Cannot reach the session bus (D-Bus) to ask KWin for the focused window.";
inline constexpr char kKdeNoScript[] = "KWin did not run the script that reports the focused "
                                       "window (is KWin running, with scripting on?).";
inline constexpr char kGnomeNoBus[] =
    "Cannot reach the session bus (D-Bus) to ask GNOME Shell for the focused window.";
inline constexpr char kGnomeNoShell[] = "GNOME Shell is not on the session bus.";
inline constexpr char kGnomeNoExtension[] =
    "GNOME Shell does not have Keylume's focus extension: install Keylume's package, then log "
    "out and in again.";
inline constexpr char kGnomeExtensionOff[] =
    "Keylume's focus extension of GNOME Shell is off: turn it on in Extensions, or with the "
    "command gnome-extensions enable keylume-focus@keylume.invalid";
// Given by makeFocusWatcher for FocusDesktop::OtherWayland, a Wayland session whose
// XDG_CURRENT_DESKTOP names neither KDE nor GNOME.
inline constexpr char kOtherWayland[] =
    "This Wayland desktop does not tell other programs which application has the focus.";
// Given by makeFocusWatcher for FocusDesktop::None, and for any value its switch does not handle.
inline constexpr char kNoSession[] =
    "No desktop session was found (neither DISPLAY nor WAYLAND_DISPLAY is set).";
inline constexpr char kXOnWayland[] = "In a Wayland session the X server sees only X11 programs, "
                                      "so it cannot tell which application has the focus.";
inline constexpr char kNoXDisplay[] = "No X display (DISPLAY is not set).";
inline constexpr char kNoActiveWindow[] =
    "The window manager does not say which window has the focus (no _NET_ACTIVE_WINDOW).";
inline constexpr char kXCannotConnect[] = "Cannot connect to the X display (DISPLAY).";
inline constexpr char kXCannotFollow[] = "Cannot follow the focused window on the X display.";

// Lists all eighteen sentences above plus kFocusSignalEnded; a new reason has to be added here as
// well, or code that walks kAll will not see it.
inline constexpr const char* kAll[] = {
    kFocusSignalEnded, kCannotWatch,       kSwayNoSocket,   kSwayRefused,   kSwayUnreadable,
    kHyprlandNoSocket, kKdeNoBus,          kKdeNoScript,    kGnomeNoBus,    kGnomeNoShell,
    kGnomeNoExtension, kGnomeExtensionOff, kOtherWayland,   kNoSession,     kXOnWayland,
    kNoXDisplay,       kNoActiveWindow,    kXCannotConnect, kXCannotFollow,
};

} // namespace keylume::platform::reason
