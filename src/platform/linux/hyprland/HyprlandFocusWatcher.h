#pragma once
// The focused window on Hyprland: the "activewindow" lines of its event socket, and the window
// focused at the start asked of its request socket. See SocketFocusWatcher for the thread and
// the end when Hyprland quits.

#include "platform/FocusWatcher.h"

#include <memory>
#include <optional>
#include <string>

namespace keylume::platform {

// socketFolder: the folder holding .socket2.sock and .socket.sock; by default found from
// $HYPRLAND_INSTANCE_SIGNATURE and $XDG_RUNTIME_DIR at start().
std::unique_ptr<FocusWatcher>
makeHyprlandFocusWatcher(std::optional<std::string> socketFolder = {});

} // namespace keylume::platform
