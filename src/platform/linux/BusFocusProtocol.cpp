#include "platform/linux/BusFocusProtocol.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstring>

namespace keylume::platform {
namespace {

// The desktop answers at once; one that hangs costs the window this much, once per call.
constexpr uint64_t kCallTimeoutUs = 2'000'000;

} // namespace

bool BusFocusProtocol::connect(bool& noBus) {
    gone_ = false;
    latest_.reset();
    noBus = sd_bus_open_user(&bus_) < 0;
    if (noBus)
        return false;
    sd_bus_set_method_call_timeout(bus_, kCallTimeoutUs);
    const auto left = [](sd_bus_message* m, void* data, sd_bus_error*) {
        auto* self = static_cast<BusFocusProtocol*>(data);
        const char *name = nullptr, *from = nullptr, *to = nullptr;
        if (sd_bus_message_read(m, "sss", &name, &from, &to) >= 0 &&
            std::strcmp(name, self->service_) == 0 && self->owner_ == from)
            self->gone_ = true;
        return 0;
    };
    // Watched before the owner is asked, so that a service leaving is never missed.
    if (sd_bus_match_signal(bus_, &ownerWatch_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus", "NameOwnerChanged", left, this) < 0)
        return false;
    sd_bus_message* reply = nullptr;
    const char* owner = nullptr;
    const bool found = sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                          "org.freedesktop.DBus", "GetNameOwner", nullptr, &reply,
                                          "s", service_) >= 0 &&
                       sd_bus_message_read(reply, "s", &owner) >= 0;
    if (found)
        owner_ = owner;
    sd_bus_message_unref(reply);
    return found;
}

int BusFocusProtocol::descriptor() const {
    return sd_bus_get_fd(bus_);
}

bool BusFocusProtocol::read(std::optional<FocusedWindow>& focused, std::string&) {
    int r;
    while ((r = sd_bus_process(bus_, nullptr)) > 0) {
    }
    // Replies to the desktop's calls are a few bytes; they leave now, not at the next wake.
    if (r < 0 || sd_bus_flush(bus_) < 0 || gone_)
        return false;
    if (latest_)
        focused = std::move(latest_);
    latest_.reset();
    return true;
}

void BusFocusProtocol::close() {
    ownerWatch_ = sd_bus_slot_unref(ownerWatch_);
    bus_ = sd_bus_flush_close_unref(bus_);
    owner_.clear();
}

} // namespace keylume::platform
