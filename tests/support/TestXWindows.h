#pragma once
// X windows for tests, made on a connection of the test's own with the WM_CLASS a case needs.

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace keylume::test_support {

// Windows made on a connection of the test's own; they go with it.
class Windows {
public:
    explicit Windows(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    }
    ~Windows() { xcb_disconnect(c_); }
    bool ok() const { return !xcb_connection_has_error(c_); }

    // A mapped window; its WM_CLASS as given (raw bytes), none when nullopt.
    xcb_window_t make(std::optional<std::string> wmClass) {
        const xcb_window_t w = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, screen_->root, 0, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
        if (wmClass)
            setClass(w, *wmClass);
        xcb_map_window(c_, w);
        xcb_aux_sync();
        return w;
    }
    void destroy(xcb_window_t w) {
        xcb_destroy_window(c_, w);
        xcb_aux_sync();
    }
    // Asks the window manager to activate w, as xdotool does, without starting a program.
    void requestActivate(xcb_window_t w) {
        static const char kName[] = "_NET_ACTIVE_WINDOW";
        auto* reply =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, sizeof kName - 1, kName), nullptr);
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = w;
        message.type = reply ? reply->atom : XCB_NONE;
        message.data.data32[0] = 2; // from a pager: obeyed at once
        std::free(reply);
        xcb_send_event(c_, 0, screen_->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(c_);
    }
    void setClass(xcb_window_t w, const std::string& bytes) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(bytes.size()), bytes.data());
        xcb_aux_sync();
    }

private:
    // A round trip: every request before it has reached the server.
    void xcb_aux_sync() {
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

    xcb_connection_t* c_;
    xcb_screen_t* screen_;
};

} // namespace keylume::test_support
