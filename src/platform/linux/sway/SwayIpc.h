#pragma once
// sway's IPC (the i3 IPC protocol): each message is "i3-ipc", the payload's length and the
// message type (both 32-bit, in the host's byte order) and a JSON payload. Pure functions, so
// that recorded messages test them; SwayFocusWatcher speaks them over $SWAYSOCK.

#include "platform/FocusWatcher.h"
#include "platform/linux/JsonValue.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace keylume::platform {

inline constexpr uint32_t kSwaySubscribe = 2;
inline constexpr uint32_t kSwayGetTree = 4;
inline constexpr uint32_t kSwayWindowEvent = 0x80000003;
// A window tree of hundreds of windows is a few hundred KiB; a length beyond this is not sway's.
inline constexpr std::size_t kSwayMaxPayload = 16u << 20;

struct SwayMessage {
    uint32_t type = 0;
    std::string payload;
};

std::string encodeSwayMessage(uint32_t type, std::string_view payload);

// Cuts the byte stream into messages, however the reads split it.
class SwayMessageReader {
public:
    void feed(std::string_view bytes) { pending_.append(bytes); }
    // The next whole message; none while it is incomplete or once the stream is broken.
    std::optional<SwayMessage> next();
    // The stream holds what is not a message (a wrong magic, a length beyond kSwayMaxPayload).
    bool broken() const { return broken_; }

private:
    std::string pending_;
    std::size_t start_ = 0;
    bool broken_ = false;
};

// A container's names: a Wayland window's app_id (class name), or an Xwayland window's
// WM_CLASS (window_properties); both empty for a workspace or a window naming none.
FocusedWindow swayWindowOf(const JsonValue& container);
// The window a "window" event's "focus" change gives the focus to; none for other changes.
std::optional<FocusedWindow> swayFocusFromEvent(const JsonValue& event);
// The focused window in a GET_TREE reply; empty names when a workspace (no window) has it,
// none when the tree holds no focused node.
std::optional<FocusedWindow> swayFocusInTree(const JsonValue& tree);

} // namespace keylume::platform
