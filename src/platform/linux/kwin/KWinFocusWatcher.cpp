#include "platform/linux/kwin/KWinFocusWatcher.h"

#include "platform/linux/FocusReasons.h"
#include "platform/linux/SocketFocusWatcher.h"
#include "platform/linux/kwin/KWinScript.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace keylume::platform {
namespace {

constexpr const char* kKWin = "org.kde.KWin";
constexpr const char* kScripting = "org.kde.kwin.Scripting";
// KWin answers at once; a compositor that hangs costs the window this much, once per call.
constexpr uint64_t kCallTimeoutUs = 2'000'000;

class KWinFocusProtocol : public FocusProtocol {
public:
    ~KWinFocusProtocol() override { close(); }

    int open(std::optional<FocusedWindow>&, std::string& why) override {
        gone_ = false;
        latest_.reset();
        if (sd_bus_open_user(&bus_) < 0) {
            why = reason::kKdeNoBus;
            return -1;
        }
        sd_bus_set_method_call_timeout(bus_, kCallTimeoutUs);
        const char* unique = nullptr;
        const char* owner = nullptr;
        sd_bus_message* reply = nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const bool named = sd_bus_get_unique_name(bus_, &unique) >= 0 &&
                           sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "GetNameOwner", &error,
                                              &reply, "s", kKWin) >= 0 &&
                           sd_bus_message_read(reply, "s", &owner) >= 0;
        if (named)
            kwinOwner_ = owner;
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        const std::string script = named ? kwinFocusScript(unique) : std::string();
        // Watched before the script runs, so that KWin leaving is never missed.
        if (script.empty() ||
            sd_bus_add_object_vtable(bus_, &object_, kKWinCallbackPath, kKWinCallbackInterface,
                                     kVtable, this) < 0 ||
            sd_bus_match_signal(bus_, &match_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus", "NameOwnerChanged", &nameChanged,
                                this) < 0 ||
            !writeScript(script) || !loadScript()) {
            why = reason::kKdeNoScript;
            return -1;
        }
        return sd_bus_get_fd(bus_);
    }

    bool read(std::optional<FocusedWindow>& focused, std::string&) override {
        int r;
        while ((r = sd_bus_process(bus_, nullptr)) > 0) {
        }
        // Replies to the script's calls are a few bytes; they leave now, not at the next wake.
        if (r < 0 || sd_bus_flush(bus_) < 0 || gone_)
            return false;
        if (latest_)
            focused = std::move(latest_);
        latest_.reset();
        return true;
    }

    void close() override {
        if (bus_ && !plugin_.empty() && !gone_)
            sd_bus_call_method(bus_, kKWin, "/Scripting", kScripting, "unloadScript", nullptr,
                               nullptr, "s", plugin_.c_str());
        plugin_.clear();
        if (!scriptPath_.empty())
            ::unlink(scriptPath_.c_str());
        scriptPath_.clear();
        object_ = sd_bus_slot_unref(object_);
        match_ = sd_bus_slot_unref(match_);
        bus_ = sd_bus_flush_close_unref(bus_);
    }

private:
    // In the runtime folder (the user's own, 0700), readable by KWin, which runs as the user.
    bool writeScript(const std::string& script) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime)
            return false;
        const std::string id = std::to_string(::getpid());
        scriptPath_ = std::string(runtime) + "/keylume-focus-" + id + ".js";
        plugin_ = "keylume-focus-" + id;
        const int fd = ::open(scriptPath_.c_str(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const bool written = ::write(fd, script.data(), script.size()) == ssize_t(script.size());
        return ::close(fd) == 0 && written;
    }

    bool loadScript() {
        // One of an earlier run that ended without unloading it goes first.
        sd_bus_call_method(bus_, kKWin, "/Scripting", kScripting, "unloadScript", nullptr, nullptr,
                           "s", plugin_.c_str());
        sd_bus_message* reply = nullptr;
        int32_t id = -1;
        const bool loaded =
            sd_bus_call_method(bus_, kKWin, "/Scripting", kScripting, "loadScript", nullptr, &reply,
                               "ss", scriptPath_.c_str(), plugin_.c_str()) >= 0 &&
            sd_bus_message_read(reply, "i", &id) >= 0 && id >= 0;
        sd_bus_message_unref(reply);
        if (!loaded) {
            plugin_.clear();
            return false;
        }
        // Started through /Scripting, which runs every script loaded and not yet running (as the
        // desktop's own settings do after a change): the script's own object (/<id> on 5.27)
        // may be another's, as ids are reused while a script unloaded earlier holds its path.
        return sd_bus_call_method(bus_, kKWin, "/Scripting", kScripting, "start", nullptr, nullptr,
                                  "") >= 0;
    }

    static int focusedCall(sd_bus_message* m, void* data, sd_bus_error*) {
        auto* self = static_cast<KWinFocusProtocol*>(data);
        const char* sender = sd_bus_message_get_sender(m);
        const char *resourceClass = nullptr, *resourceName = nullptr, *desktopFile = nullptr;
        if (sender && self->kwinOwner_ == sender &&
            sd_bus_message_read(m, "sss", &resourceClass, &resourceName, &desktopFile) >= 0)
            self->latest_ = kwinWindow(resourceClass, resourceName, desktopFile);
        return sd_bus_reply_method_return(m, "");
    }

    static int nameChanged(sd_bus_message* m, void* data, sd_bus_error*) {
        auto* self = static_cast<KWinFocusProtocol*>(data);
        const char *name = nullptr, *from = nullptr, *to = nullptr;
        if (sd_bus_message_read(m, "sss", &name, &from, &to) >= 0 && std::string(name) == kKWin &&
            self->kwinOwner_ == from)
            self->gone_ = true;
        return 0;
    }

    static constexpr sd_bus_vtable kVtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD(kKWinCallbackMethod, "sss", "", &focusedCall, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };

    sd_bus* bus_ = nullptr;
    sd_bus_slot* object_ = nullptr;
    sd_bus_slot* match_ = nullptr;
    std::string kwinOwner_;
    std::string scriptPath_;
    std::string plugin_;
    std::optional<FocusedWindow> latest_;
    bool gone_ = false;
};

} // namespace

std::unique_ptr<FocusWatcher> makeKWinFocusWatcher() {
    return std::make_unique<SocketFocusWatcher>(std::make_unique<KWinFocusProtocol>());
}

} // namespace keylume::platform
