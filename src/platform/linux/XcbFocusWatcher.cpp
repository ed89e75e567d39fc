#include "platform/linux/XcbFocusWatcher.h"

#include "platform/linux/FocusReasons.h"
#include "platform/linux/WmClass.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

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
    // Unchecked: a window destroyed meanwhile answers with an error event, which run() drops.
    const uint32_t mask = on ? XCB_EVENT_MASK_PROPERTY_CHANGE : XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
}

} // namespace

XcbFocusWatcher::XcbFocusWatcher(std::optional<std::string> display)
    : display_(std::move(display)) {}

XcbFocusWatcher::~XcbFocusWatcher() {
    stop();
    if (thread_.joinable())
        thread_.join();
    disconnect();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

bool XcbFocusWatcher::start(Handler handler) {
    if (!handler) {
        stop();
        return true;
    }
    bool replaced = false;
    {
        std::lock_guard lock(mutex_);
        if (running_) {
            handler_ = std::move(handler);
            stopping_ = false;
            redeliver_ = true;
            replaced = true;
        }
    }
    if (replaced) {
        wake();
        return true;
    }
    // A thread that has ended (stopped from its handler, or its connection broke) is joined.
    if (thread_.joinable())
        thread_.join();
    disconnect();
    if (wakeFd_ < 0)
        wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::string why;
    if (wakeFd_ < 0) {
        why = kXCannotFollow;
    } else if (connect(why)) {
        uint64_t pending;
        [[maybe_unused]] ssize_t n = ::read(wakeFd_, &pending, sizeof pending); // an old stop
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
        stopping_ = false;
        redeliver_ = false;
        running_ = true;
        why_.clear();
        thread_ = std::thread([this] { run(); });
        return true;
    }
    disconnect();
    std::lock_guard lock(mutex_);
    why_ = std::move(why);
    return false;
}

void XcbFocusWatcher::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        handler_ = nullptr;
    }
    wake();
    // From the handler the thread ends once the handler returns; start() or the destructor joins.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
        disconnect();
    }
}

std::string XcbFocusWatcher::why() const {
    std::lock_guard lock(mutex_);
    return why_;
}

bool XcbFocusWatcher::connect(std::string& why) {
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

void XcbFocusWatcher::disconnect() {
    if (connection_)
        xcb_disconnect(connection_); // also frees a connection that failed
    connection_ = nullptr;
}

void XcbFocusWatcher::wake() {
    if (wakeFd_ < 0)
        return;
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void XcbFocusWatcher::run() {
    xcb_connection_t* const c = connection_;
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    xcb_window_t active = XCB_NONE;
    bool activeChanged = true; // read both at the start
    bool classChanged = true;
    FocusedWindow current;
    std::optional<FocusedWindow> delivered;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            // Decided under the lock that start() reads: a start() before this resumes the
            // thread, one after it starts a new one.
            if (stopping_) {
                running_ = false;
                return;
            }
            if (redeliver_) {
                redeliver_ = false;
                delivered.reset();
            }
        }
        // Events already read with a reply wait in xcb's queue, not on the socket: take them all
        // before sleeping.
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
                if (change->window == root_ && change->atom == activeAtom_)
                    activeChanged = true;
                else if (change->window == active && change->atom == XCB_ATOM_WM_CLASS)
                    classChanged = true;
            }
            // Anything else is an error of a window gone meanwhile (the unchecked selections),
            // which changes nothing here.
            std::free(event);
        }
        if (xcb_connection_has_error(c))
            break; // the X server has gone: nothing more to follow, and why() says so
        if (activeChanged || classChanged) {
            if (activeChanged) {
                const xcb_window_t now = windowProperty(c, root_, activeAtom_);
                if (now != active) {
                    if (active != XCB_NONE && active != root_)
                        selectPropertyChanges(c, active, false);
                    active = now;
                    // Selected before the class is read, so that no change falls in between.
                    if (active != XCB_NONE && active != root_)
                        selectPropertyChanges(c, active, true);
                    classChanged = true;
                }
            }
            if (classChanged)
                current = active == XCB_NONE ? FocusedWindow{} : windowClass(c, active);
            activeChanged = classChanged = false;
            continue; // the replies may have brought events
        }
        if (!delivered || *delivered != current) {
            Handler handler;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) {
                    running_ = false;
                    return;
                }
                handler = handler_;
            }
            delivered = current;
            if (handler)
                handler(current);
            continue;
        }
        xcb_flush(c);
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        if (fds[1].revents) {
            uint64_t count;
            [[maybe_unused]] ssize_t n = ::read(wakeFd_, &count, sizeof count);
        }
    }
    std::lock_guard lock(mutex_);
    running_ = false;
    why_ = kFocusSignalEnded;
}

} // namespace keylume::platform
