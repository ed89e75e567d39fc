// A small Wayland client for the desktop tests, speaking to the compositor of WAYLAND_DISPLAY:
//
//   wayland_test_client token     prints an activation token the compositor issued (as a
//                                 launcher gets one for the program it starts), then ends;
//   wayland_test_client pointer   adds a virtual pointer to the seat, says "ready", and keeps
//                                 it until its standard input closes: a headless compositor has
//                                 no pointer otherwise, so its windows would get no clicks.
//
// The two protocols' tables are written out here (they are short), so that the tests need no
// protocol files or generator beyond libwayland-client.

#include <wayland-client.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// xdg-activation-v1.
extern const wl_interface activationTokenInterface;
// Each message's types pointer starts at the slot for its first argument, and the slots then run
// one per argument; string, integer and argument-less slots hold nullptr. So get_activation_token
// ("n") starts at slot 0, the token interface; activate ("so") starts at slot 1, giving nullptr
// then wl_surface; set_serial ("uo") starts at slot 3, giving nullptr then wl_seat.
const wl_interface* activationTypes[] = {&activationTokenInterface, nullptr,
                                         &wl_surface_interface,     nullptr,
                                         &wl_seat_interface,        &wl_surface_interface};
// A request's opcode is its index in this table, so get_activation_token is opcode 1, matching
// kGetActivationToken.
const wl_message activationRequests[] = {
    {"destroy", "", activationTypes + 1},
    {"get_activation_token", "n", activationTypes + 0},
    {"activate", "so", activationTypes + 1},
};
// The interface is at version 1, with the three requests above and no events.
const wl_interface activationInterface = {"xdg_activation_v1", 1, 3,
                                          activationRequests,  0, nullptr};
// The order fixes the opcodes: commit sits at index 3, which kTokenCommit must match.
const wl_message tokenRequests[] = {
    {"set_serial", "uo", activationTypes + 3}, {"set_app_id", "s", activationTypes + 1},
    {"set_surface", "o", activationTypes + 5}, {"commit", "", activationTypes + 1},
    {"destroy", "", activationTypes + 1},
};
// The token's one event carries a single string, which reaches onTokenDone through tokenListener.
const wl_message tokenEvents[] = {{"done", "s", activationTypes + 1}};
const wl_interface activationTokenInterface = {
    "xdg_activation_token_v1", 1, 5, tokenRequests, 1, tokenEvents};
// Both values are indices into the request tables above; reordering a table without changing these
// would send the wrong request.
constexpr uint32_t kGetActivationToken = 1, kTokenCommit = 3;

// wlr-virtual-pointer-unstable-v1 (only what adds a pointer).
extern const wl_interface virtualPointerInterface;
// create_virtual_pointer ("?on") reads slots 0 and 1: a seat that may be null, then the new
// virtual pointer. Argument-less requests point at slot 2.
const wl_interface* pointerTypes[] = {&wl_seat_interface, &virtualPointerInterface, nullptr};
// Index 0 here must stay in step with kCreateVirtualPointer.
const wl_message pointerManagerRequests[] = {
    {"create_virtual_pointer", "?on", pointerTypes + 0},
    {"destroy", "", pointerTypes + 2},
};
const wl_interface pointerManagerInterface = {
    "zwlr_virtual_pointer_manager_v1", 1, 2, pointerManagerRequests, 0, nullptr};
const wl_message pointerRequests[] = {{"destroy", "", pointerTypes + 2}};
const wl_interface virtualPointerInterface = {"zwlr_virtual_pointer_v1", 1, 0,
                                              pointerRequests,           0, nullptr};
constexpr uint32_t kCreateVirtualPointer = 0;

// onGlobal fills these during main's registry roundtrip. A pointer stays null when the compositor
// does not advertise that global, and printToken and holdPointer test for that.
struct Globals {
    wl_proxy* activation = nullptr;
    wl_proxy* pointers = nullptr;
};

// Binds at version 1 whatever version is advertised, because the tables above describe only
// version 1. If a global is advertised twice, the later bind replaces the earlier pointer.
void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, activationInterface.name) == 0)
        globals->activation =
            static_cast<wl_proxy*>(wl_registry_bind(registry, name, &activationInterface, 1));
    else if (std::strcmp(interface, pointerManagerInterface.name) == 0)
        globals->pointers =
            static_cast<wl_proxy*>(wl_registry_bind(registry, name, &pointerManagerInterface, 1));
}

// Removed globals are not tracked, because the client lives only for one short command.
void onGlobalRemoved(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener = {onGlobal, onGlobalRemoved};

// data is the std::string that printToken registers. printToken's loop ends once this assignment
// makes the string non-empty.
void onTokenDone(void* data, wl_proxy*, const char* token) {
    *static_cast<std::string*>(data) = token;
}

// Laid out like a generated listener: one function pointer per event, in the order of tokenEvents,
// so that wl_proxy_add_listener can treat it as an array of function pointers.
struct TokenListener {
    void (*done)(void*, wl_proxy*, const char*);
};
const TokenListener tokenListener = {onTokenDone};

// Returns 2 when the global is absent, 1 when the connection fails while waiting, and 0 after
// printing the token.
int printToken(wl_display* display, const Globals& globals) {
    if (!globals.activation) {
        std::fprintf(stderr, "wayland_test_client: the compositor has no xdg_activation_v1\n");
        return 2;
    }
    // Passing the token interface makes libwayland create the new proxy for the "n" argument; the
    // trailing nullptr fills that new-id slot.
    auto* token = wl_proxy_marshal_flags(globals.activation, kGetActivationToken,
                                         &activationTokenInterface, 1, 0, nullptr);
    std::string text;
    // The listener is attached before commit, and events are only dispatched inside
    // wl_display_dispatch below, so the done event cannot arrive before a handler exists.
    wl_proxy_add_listener(
        token, reinterpret_cast<void (**)(void)>(const_cast<TokenListener*>(&tokenListener)),
        &text);
    // The compositor issues the token only after commit; the request has no arguments and creates
    // no object.
    wl_proxy_marshal_flags(token, kTokenCommit, nullptr, 1, 0);
    // Each dispatch blocks until events arrive. A failed connection ends the wait with status 1
    // instead of looping forever.
    while (text.empty())
        if (wl_display_dispatch(display) < 0)
            return 1;
    std::printf("%s\n", text.c_str());
    return 0;
}

// Returns 2 when the manager global is absent, 1 on a connection or poll failure, and 0 when
// standard input reaches end of file.
int holdPointer(wl_display* display, const Globals& globals) {
    if (!globals.pointers) {
        std::fprintf(stderr, "wayland_test_client: the compositor has no virtual pointers\n");
        return 2;
    }
    // The first nullptr leaves the seat unset, which "?o" allows; the second fills the new-id
    // slot. The returned proxy is not kept, so the pointer lasts as long as the connection.
    wl_proxy_marshal_flags(globals.pointers, kCreateVirtualPointer, &virtualPointerInterface, 1, 0,
                           nullptr, nullptr);
    // The roundtrip makes sure the compositor has handled the request before "ready" is printed,
    // so the test can rely on the pointer existing.
    if (wl_display_roundtrip(display) < 0)
        return 1;
    std::printf("ready\n");
    // Without this flush, stdout going to a pipe would hold "ready" in its buffer and the waiting
    // test would never see it.
    std::fflush(stdout);
    // Until the test closes our input (or the compositor goes).
    pollfd fds[] = {{STDIN_FILENO, POLLIN, 0}, {wl_display_get_fd(display), POLLIN, 0}};
    // What is read is thrown away; reading serves only to notice end of file.
    char buffer[64];
    for (;;) {
        // Queued requests are sent before poll sleeps, so none sit unsent while the client waits.
        wl_display_flush(display);
        // A timeout of -1 makes poll wait with no limit.
        if (::poll(fds, 2, -1) < 0)
            return 1;
        // Any event on standard input leads to a read, including a hangup. A return of 0 (end of
        // file) or an error ends the client with status 0, and data that arrives is ignored.
        if (fds[0].revents && ::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            return 0;
        // Dispatching compositor events keeps the connection serviced; once the compositor goes
        // away, dispatch fails and the client exits with 1.
        if (fds[1].revents && wl_display_dispatch(display) < 0)
            return 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    // Exactly one argument is accepted; anything else becomes the empty mode, which fails the
    // check below.
    const std::string mode = argc == 2 ? argv[1] : "";
    if (mode != "token" && mode != "pointer") {
        std::fprintf(stderr, "usage: wayland_test_client token|pointer\n");
        return 2;
    }
    // nullptr makes libwayland pick the socket named by WAYLAND_DISPLAY.
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "wayland_test_client: no Wayland display\n");
        return 1;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &globals);
    // One roundtrip delivers every global to onGlobal. Its result is not checked, because a
    // missing global is reported by the chosen mode.
    wl_display_roundtrip(display);
    const int status =
        mode == "token" ? printToken(display, globals) : holdPointer(display, globals);
    // Disconnecting ends the client's session, so the compositor drops the virtual pointer along
    // with it.
    wl_display_disconnect(display);
    return status;
}
