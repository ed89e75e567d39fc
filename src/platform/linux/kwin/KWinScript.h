#pragma once
// The KWin script through which KDE Plasma reports the focused window: KWin runs it inside the
// compositor, where it sees every window, and it calls back over D-Bus on each activation
// (workspace.windowActivated on Plasma 6, clientActivated on 5.27) and once at the start.

#include "platform/FocusWatcher.h"

#include <string>
#include <string_view>

namespace keylume::platform {

// Where the script calls: the object and interface KWinFocusWatcher serves.
inline constexpr char kKWinCallbackPath[] = "/org/keylume/Focus";
inline constexpr char kKWinCallbackInterface[] = "org.keylume.Focus";
inline constexpr char kKWinCallbackMethod[] = "Focused";

// The script's text, calling the bus name service (our connection's unique name, ":1.42"); a
// name that is not a bus name gives none (empty), so nothing foreign lands in the script.
std::string kwinFocusScript(std::string_view service);

// The window the callback names: resourceClass (the Wayland application id, or the X11 class),
// with the .desktop name beside it where it differs, else the X11 instance.
FocusedWindow kwinWindow(std::string_view resourceClass, std::string_view resourceName,
                         std::string_view desktopFileName);

} // namespace keylume::platform
