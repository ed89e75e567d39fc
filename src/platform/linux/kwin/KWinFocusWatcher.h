#pragma once
// The focused window on KDE Plasma: a KWin script (KWinScript) loaded over the session bus
// (org.kde.KWin /Scripting loadScript, then run) calls back on each activation; the script is
// unloaded when following stops. Only KWin's own calls are taken. When KWin leaves the bus (the
// compositor quit) following ends, saying so. See SocketFocusWatcher for the thread.

#include "platform/FocusWatcher.h"

#include <memory>

namespace keylume::platform {

std::unique_ptr<FocusWatcher> makeKWinFocusWatcher();

} // namespace keylume::platform
