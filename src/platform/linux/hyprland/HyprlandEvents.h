#pragma once
// Hyprland's event socket (.socket2.sock) sends one line per event, "EVENT>>DATA"; the focus is
// "activewindow>>CLASS,TITLE" (both empty when no window has it). Its request socket
// (.socket.sock) answers "j/activewindow" with the focused window as JSON. Pure functions, so
// that recorded lines test them; HyprlandFocusWatcher speaks them.

#include "platform/FocusWatcher.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keylume::platform {

// Event lines are a class and a title; a longer line is passed over, whatever it held.
inline constexpr std::size_t kHyprlandMaxLine = 64u << 10;

// Cuts the byte stream into lines, however the reads split it.
class HyprlandLineReader {
public:
    // The whole lines that bytes complete, without their newline.
    std::vector<std::string> feed(std::string_view bytes);

private:
    std::string partial_;
    bool skipping_ = false; // inside a line longer than kHyprlandMaxLine
};

// The window an "activewindow" line gives the focus to (its class, with the title after the
// first comma dropped); none for other events.
std::optional<FocusedWindow> hyprlandFocusFromLine(std::string_view line);
// The window in a "j/activewindow" answer: its class; empty names for "{}" (none has the
// focus); none when the answer cannot be read.
std::optional<FocusedWindow> hyprlandFocusFromReply(std::string_view json);

// The folders where the instance's sockets may be: $XDG_RUNTIME_DIR/hypr/SIG (Hyprland 0.40
// and later), then /tmp/hypr/SIG. None for a signature that is not one folder's name.
std::vector<std::string> hyprlandSocketFolders(std::string_view runtimeDir,
                                               std::string_view signature);

} // namespace keylume::platform
