#include "platform/linux/XcbFocusWatcher.h"

#include "platform/linux/FocusReasons.h"
#include "platform/linux/WmClass.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace keylume::platform {
namespace {

using reason::kNoActiveWindow;
using reason::kNoXDisplay;
using reason::kXCannotConnect;
using reason::kXCannotFollow;
using reason::kXOnWayland;

// Room for both names at their longest, with their NULs; a longer value is cut (see WmClass.h).
constexpr uint32_t kWmClassLongs = (2 * (kWmClassMaxName + 1) + 3) / 4;
// _NET_SUPPORTED lists a few hundred atoms at most.
constexpr uint32_t kSupportedLongs = 4096;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using XcbPtr = std::unique_ptr<T, FreeDeleter>;

// A property's reply, or none when the window is gone (the error is dropped with the reply).
XcbPtr<xcb_get_property_reply_t> property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom,
                                          xcb_atom_t type, uint32_t longs) {
    xcb_generic_error_t* error = nullptr;
    XcbPtr<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom, type, 0, longs), &error));
    std::free(error);
    return reply;
}

// A property holding one window (_NET_ACTIVE_WINDOW, _NET_SUPPORTING_WM_CHECK); none (0) when
// it is missing or malformed.
xcb_window_t windowProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom) {
    auto reply = property(c, window, atom, XCB_ATOM_WINDOW, 1);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return XCB_NONE;
    xcb_window_t value;
    std::memcpy(&value, xcb_get_property_value(reply.get()), sizeof value);
    return value;
}

FocusedWindow windowClass(xcb_connection_t* c, xcb_window_t window) {
    auto reply = property(c, window, XCB_ATOM_WM_CLASS, XCB_GET_PROPERTY_TYPE_ANY, kWmClassLongs);
    if (!reply || reply->format != 8)
        return {};
    const int length = xcb_get_property_value_length(reply.get());
    return parseWmClass({static_cast<const char*>(xcb_get_property_value(reply.get())),
                         static_cast<std::size_t>(std::max(length, 0))});
}

xcb_atom_t intern(xcb_connection_t* c, xcb_intern_atom_cookie_t cookie) {
    XcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
    return reply ? reply->atom : XCB_NONE;
}

// Whether a running EWMH window manager publishes the active window: its check window names
// itself (a stale property of a window manager that has gone does not count) and
// _NET_SUPPORTED lists _NET_ACTIVE_WINDOW.
bool windowManagerNamesActive(xcb_connection_t* c, xcb_window_t root, xcb_atom_t active) {
    const auto intern8 = [c](const char* name) {
        return xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    };
    const auto checkCookie = intern8("_NET_SUPPORTING_WM_CHECK");
    const auto supportedCookie = intern8("_NET_SUPPORTED");
    const xcb_atom_t checkAtom = intern(c, checkCookie);
    const xcb_atom_t supportedAtom = intern(c, supportedCookie);
    if (checkAtom == XCB_NONE || supportedAtom == XCB_NONE)
        return false;
    const xcb_window_t check = windowProperty(c, root, checkAtom);
    if (check == XCB_NONE || windowProperty(c, check, checkAtom) != check)
        return false;
    auto supported = property(c, root, supportedAtom, XCB_ATOM_ATOM, kSupportedLongs);
    if (!supported || supported->format != 32)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(supported.get()));
    const int count = xcb_get_property_value_length(supported.get()) / 4;
    return std::find(atoms, atoms + std::max(count, 0), active) != atoms + std::max(count, 0);
}

void selectPropertyChanges(xcb_connection_t* c, xcb_window_t window, bool on) {
    // Unchecked: a window destroyed meanwhile answers with an error event, which read() drops.
    const uint32_t mask = on ? XCB_EVENT_MASK_PROPERTY_CHANGE : XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
}

class XcbFocusProtocol : public FocusProtocol {
public:
    explicit XcbFocusProtocol(std::optional<std::string> display) : display_(std::move(display)) {}
    ~XcbFocusProtocol() override { close(); }

    int open(std::optional<FocusedWindow>&, std::string& why) override {
        if (!connect(why))
            return -1;
        active_ = XCB_NONE;
        activeChanged_ = classChanged_ = true; // read both at the start
        return xcb_get_file_descriptor(connection_);
    }

    bool read(std::optional<FocusedWindow>& focused, std::string&) override {
        xcb_connection_t* const c = connection_;
        for (;;) {
            // Events already read with a reply wait in xcb's queue, not on the socket: take them
            // all before sleeping.
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                    const auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
                    if (change->window == root_ && change->atom == activeAtom_)
                        activeChanged_ = true;
                    else if (change->window == active_ && change->atom == XCB_ATOM_WM_CLASS)
                        classChanged_ = true;
                }
                // Anything else is an error of a window gone meanwhile (the unchecked
                // selections), which changes nothing here.
                std::free(event);
            }
            if (xcb_connection_has_error(c))
                return false; // the X server has gone: nothing more to follow
            if (!activeChanged_ && !classChanged_)
                break;
            if (activeChanged_) {
                const xcb_window_t now = windowProperty(c, root_, activeAtom_);
                if (now != active_) {
                    if (active_ != XCB_NONE && active_ != root_)
                        selectPropertyChanges(c, active_, false);
                    active_ = now;
                    // Selected before the class is read, so that no change falls in between.
                    if (active_ != XCB_NONE && active_ != root_)
                        selectPropertyChanges(c, active_, true);
                    classChanged_ = true;
                }
            }
            if (classChanged_)
                focused = active_ == XCB_NONE ? FocusedWindow{} : windowClass(c, active_);
            activeChanged_ = classChanged_ = false;
            // The replies may have brought events: look again.
        }
        xcb_flush(c);
        return true;
    }

    void close() override {
        if (connection_)
            xcb_disconnect(connection_); // also frees a connection that failed
        connection_ = nullptr;
    }

private:
    bool connect(std::string& why) {
        std::string name;
        if (display_) {
            name = *display_;
        } else {
            // In a Wayland session the X server (Xwayland) sees only the X programs: its active
            // window is none whenever a Wayland program has the focus, which would switch to the
            // default profile under the user's hands.
            const char* wayland = std::getenv("WAYLAND_DISPLAY");
            const char* display = std::getenv("DISPLAY");
            if (wayland && *wayland) {
                why = kXOnWayland;
                return false;
            }
            if (!display || !*display) {
                why = kNoXDisplay;
                return false;
            }
            name = display;
        }
        int screenNumber = 0;
        connection_ = xcb_connect(name.c_str(), &screenNumber);
        if (xcb_connection_has_error(connection_)) {
            why = kXCannotConnect;
            return false;
        }
        auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (!screens.rem) {
            why = kXCannotConnect; // DISPLAY names a screen it does not have
            return false;
        }
        root_ = screens.data->root;
        const char* activeName = "_NET_ACTIVE_WINDOW";
        activeAtom_ =
            intern(connection_,
                   xcb_intern_atom(connection_, 0, uint16_t(std::strlen(activeName)), activeName));
        if (activeAtom_ == XCB_NONE || !windowManagerNamesActive(connection_, root_, activeAtom_)) {
            why = kNoActiveWindow;
            return false;
        }
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        XcbPtr<xcb_generic_error_t> error(xcb_request_check(
            connection_,
            xcb_change_window_attributes_checked(connection_, root_, XCB_CW_EVENT_MASK, &mask)));
        if (error) {
            why = kXCannotFollow;
            return false;
        }
        return true;
    }

    const std::optional<std::string> display_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t activeAtom_ = 0;
    xcb_window_t active_ = XCB_NONE;
    bool activeChanged_ = true;
    bool classChanged_ = true;
};

} // namespace

XcbFocusWatcher::XcbFocusWatcher(std::optional<std::string> display)
    : SocketFocusWatcher(std::make_unique<XcbFocusProtocol>(std::move(display))) {}

} // namespace keylume::platform
