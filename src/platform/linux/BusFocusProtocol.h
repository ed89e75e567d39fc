#pragma once
// A focus protocol over the session bus (sd-bus), where a desktop's service (KWin, GNOME Shell)
// reports the focused window: the connection, the service's owner (only its calls and signals
// count), and the end when the service leaves the bus (its compositor quit).

#include "platform/linux/SocketFocusWatcher.h"

#include <optional>
#include <string>

struct sd_bus;
struct sd_bus_slot;

namespace keylume::platform {

class BusFocusProtocol : public FocusProtocol {
public:
    ~BusFocusProtocol() override { BusFocusProtocol::close(); }

    // Takes what came on the bus: latest becomes the focused window.
    bool read(std::optional<FocusedWindow>& focused, std::string& why) override;
    // Derived classes undo their own part first, then call this.
    void close() override;

protected:
    explicit BusFocusProtocol(const char* service) : service_(service) {}

    // Connects to the session bus and finds the service's owner, watching it leave. False with
    // noBus set when there is no session bus, unset when the service is not on it.
    bool connect(bool& noBus);
    // The descriptor to wait on.
    int descriptor() const;

    const char* const service_;
    sd_bus* bus_ = nullptr;
    std::string owner_;                   // the service's unique name
    std::optional<FocusedWindow> latest_; // set by the derived class's handlers
    bool gone_ = false;

private:
    sd_bus_slot* ownerWatch_ = nullptr;
};

} // namespace keylume::platform
