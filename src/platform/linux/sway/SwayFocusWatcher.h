#pragma once
// The focused window on sway: its IPC socket ($SWAYSOCK), subscribed to window events, whose
// "focus" changes name the window (a Wayland window's app_id, an Xwayland window's WM_CLASS);
// the window focused at the start comes from the window tree. See SocketFocusWatcher for the
// thread and the end when sway quits.

#include "platform/FocusWatcher.h"

#include <memory>
#include <optional>
#include <string>

namespace keylume::platform {

// socketPath: by default $SWAYSOCK at start().
std::unique_ptr<FocusWatcher> makeSwayFocusWatcher(std::optional<std::string> socketPath = {});

} // namespace keylume::platform
