#pragma once
// The focused window on GNOME Shell: the package's Shell extension (data/gnome-shell) serves
// /org/keylume/FocusReporter on the Shell's own bus connection, answering Focused() and sending
// FocusChanged on each change. Where the extension is missing or off, start() says so and how to
// turn it on. When the Shell leaves the bus following ends, saying so. See SocketFocusWatcher for
// the thread.

#include "platform/FocusWatcher.h"

#include <memory>

namespace keylume::platform {

inline constexpr char kGnomeExtensionUuid[] = "keylume-focus@keylume.invalid";

std::unique_ptr<FocusWatcher> makeGnomeFocusWatcher();

} // namespace keylume::platform
