/*
 * Follows the focused window on GNOME Shell through a Shell extension on the session bus. open()
 * connects, reads the extension's state through GetExtensionInfo, subscribes to FocusChanged from
 * the sender in owner_ and then asks Focused() once for the starting window; each failure sets why
 * to a reason and returns -1. Signals arriving later write latest_ from the handler, and close()
 * drops the subscription before the base class closes the bus. makeGnomeFocusWatcher wraps the
 * protocol in a SocketFocusWatcher, which owns the thread.
 */
#include "platform/linux/gnome/GnomeFocusWatcher.h"

#include "platform/linux/BusFocusProtocol.h"
#include "platform/linux/FocusReasons.h"
#include "platform/linux/SocketFocusWatcher.h"

#include <systemd/sd-bus.h>

#include <cstring>
#include <string>

namespace keylume::platform {
namespace {

constexpr const char* kShell = "org.gnome.Shell";
constexpr const char* kReporterPath = "/org/keylume/FocusReporter";
constexpr const char* kReporter = "org.keylume.FocusReporter";
constexpr double kExtensionEnabled = 1; // GNOME Shell's ExtensionState.ENABLED
constexpr std::size_t kMaxName = 255;   // as WM_CLASS's are cut

// The class name comes from wmClass; appId becomes the instance only when it differs byte for
// byte, so "firefox" and "firefox" leave the instance empty. Both names are cut to 255 bytes. Its
// callers pass only strings that sd_bus_message_read has filled.
FocusedWindow gnomeWindow(const char* wmClass, const char* appId) {
    FocusedWindow window;
    window.className = std::string(wmClass).substr(0, kMaxName);
    if (std::strcmp(appId, wmClass) != 0)
        window.instance = std::string(appId).substr(0, kMaxName);
    return window;
}

class GnomeFocusProtocol : public BusFocusProtocol {
public:
    GnomeFocusProtocol() : BusFocusProtocol(kShell) {}
    // Drops the FocusChanged subscription, whose handler holds this, before the object goes.
    ~GnomeFocusProtocol() override { GnomeFocusProtocol::close(); }

    int open(std::optional<FocusedWindow>& focusedNow, std::string& why) override {
        bool noBus = false;
        if (!connect(noBus)) {
            // noBus tells a missing bus apart from a bus on which the Shell is absent.
            why = noBus ? reason::kGnomeNoBus : reason::kGnomeNoShell;
            return -1;
        }
        const double state = extensionState();
        if (state != kExtensionEnabled) {
            // -1 from extensionState means the extension is not installed; any other value but 1
            // (2, say) means it is installed but not enabled.
            why = state < 0 ? reason::kGnomeNoExtension : reason::kGnomeExtensionOff;
            return -1;
        }
        // Captures nothing, so it converts to a plain sd-bus callback with this passed as data. A
        // signal from another sender, or one that does not read as two strings, is dropped, and
        // the handler returns 0 either way.
        const auto changed = [](sd_bus_message* m, void* data, sd_bus_error*) {
            auto* self = static_cast<GnomeFocusProtocol*>(data);
            const char *wmClass = nullptr, *appId = nullptr;
            if (self->owner_ == sd_bus_message_get_sender(m) &&
                sd_bus_message_read(m, "ss", &wmClass, &appId) >= 0)
                self->latest_ = gnomeWindow(wmClass, appId);
            return 0;
        };
        // Subscribed before the window is asked for, so that no change falls in between.
        sd_bus_message* reply = nullptr;
        const char *wmClass = nullptr, *appId = nullptr;
        // The && chain stops at the first failure, leaving reply null when the call is never made.
        const bool asked = sd_bus_match_signal(bus_, &signal_, owner_.c_str(), kReporterPath,
                                               kReporter, "FocusChanged", changed, this) >= 0 &&
                           sd_bus_call_method(bus_, kShell, kReporterPath, kReporter, "Focused",
                                              nullptr, &reply, "") >= 0 &&
                           sd_bus_message_read(reply, "ss", &wmClass, &appId) >= 0;
        // wmClass and appId point into reply, so the window is copied out before the unref below.
        if (asked)
            focusedNow = gnomeWindow(wmClass, appId);
        sd_bus_message_unref(reply);
        if (!asked) {
            // A failed subscription, call or read is reported as the extension being off.
            why = reason::kGnomeExtensionOff;
            return -1;
        }
        return descriptor();
    }

    void close() override {
        // sd_bus_slot_unref returns null, so a second close() finds nothing left to drop.
        signal_ = sd_bus_slot_unref(signal_);
        BusFocusProtocol::close();
    }

private:
    // The extension's state as the Shell tells it: -1 when it is not installed.
    double extensionState() {
        sd_bus_message* reply = nullptr;
        double state = -1;
        // Walks the a{sv} dictionary of the reply; a failed call or a dictionary with no "state"
        // key leaves -1.
        if (sd_bus_call_method(bus_, kShell, "/org/gnome/Shell", "org.gnome.Shell.Extensions",
                               "GetExtensionInfo", nullptr, &reply, "s",
                               kGnomeExtensionUuid) >= 0 &&
            sd_bus_message_enter_container(reply, 'a', "{sv}") >= 0) {
            while (sd_bus_message_enter_container(reply, 'e', "sv") > 0) {
                const char* key = nullptr;
                if (sd_bus_message_read(reply, "s", &key) < 0)
                    break;
                // A "state" whose variant does not hold a double fails to enter, so it is skipped
                // like any other key.
                if (std::strcmp(key, "state") == 0 &&
                    sd_bus_message_enter_container(reply, 'v', "d") > 0) {
                    sd_bus_message_read(reply, "d", &state);
                    sd_bus_message_exit_container(reply);
                } else if (sd_bus_message_skip(reply, "v") < 0) {
                    break;
                }
                // Leaves the dictionary entry so that the next one can be entered.
                sd_bus_message_exit_container(reply);
            }
        }
        sd_bus_message_unref(reply);
        return state;
    }

    // The FocusChanged match; null while there is no subscription.
    sd_bus_slot* signal_ = nullptr;
};

} // namespace

std::unique_ptr<FocusWatcher> makeGnomeFocusWatcher() {
    return std::make_unique<SocketFocusWatcher>(std::make_unique<GnomeFocusProtocol>());
}

} // namespace keylume::platform
