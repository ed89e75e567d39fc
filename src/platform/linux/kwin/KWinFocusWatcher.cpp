/*
 * Follows the focused window on KWin through a script loaded into KWin that calls back over the
 * session bus. open() connects, takes the connection's unique name for kwinFocusScript, exports
 * the callback object described by kVtable, writes the script file and then loads and starts it
 * through /Scripting. focusedCall stores each report from the bus owner in latest_. close() undoes
 * the same steps in reverse: it unloads the plugin unless gone_ is set, deletes the file and drops
 * the object.
 */
#include "platform/linux/kwin/KWinFocusWatcher.h"

#include "platform/linux/BusFocusProtocol.h"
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

class KWinFocusProtocol : public BusFocusProtocol {
public:
    KWinFocusProtocol() : BusFocusProtocol(kKWin) {}
    ~KWinFocusProtocol() override { KWinFocusProtocol::close(); }

    int open(std::optional<FocusedWindow>&, std::string& why) override {
        bool noBus = false;
        const char* unique = nullptr;
        const bool connected = connect(noBus) && sd_bus_get_unique_name(bus_, &unique) >= 0;
        const std::string script = connected ? kwinFocusScript(unique) : std::string();
        // The steps run in order and stop at the first that fails, so the callback object exists
        // before KWin can run the script.
        if (script.empty() ||
            sd_bus_add_object_vtable(bus_, &object_, kKWinCallbackPath, kKWinCallbackInterface,
                                     kVtable, this) < 0 ||
            !writeScript(script) || !loadScript()) {
            // noBus is set only when connect fails; any later failure is reported as the script
            // failing.
            why = noBus ? reason::kKdeNoBus : reason::kKdeNoScript;
            return -1;
        }
        return descriptor();
    }

    void close() override {
        // Skipped without a bus, without a loaded plugin, or once gone_ is set.
        if (bus_ && !plugin_.empty() && !gone_)
            sd_bus_call_method(bus_, kKWin, "/Scripting", kScripting, "unloadScript", nullptr,
                               nullptr, "s", plugin_.c_str());
        plugin_.clear();
        // The file is removed even when loading failed, since writeScript may already have created
        // it.
        if (!scriptPath_.empty())
            ::unlink(scriptPath_.c_str());
        scriptPath_.clear();
        object_ = sd_bus_slot_unref(object_);
        BusFocusProtocol::close();
    }

private:
    // In the runtime folder (the user's own, 0700), readable by KWin, which runs as the user.
    bool writeScript(const std::string& script) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime)
            return false;
        // The process id keeps the file and plugin names of two running instances apart.
        const std::string id = std::to_string(::getpid());
        scriptPath_ = std::string(runtime) + "/keylume-focus-" + id + ".js";
        plugin_ = "keylume-focus-" + id;
        // O_NOFOLLOW makes the open fail when the path is a symbolic link; O_TRUNC empties a file
        // left by an earlier run that had the same id.
        const int fd = ::open(scriptPath_.c_str(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        // A short write counts as a failure, and so does a failing close.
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
            // Cleared so that close() does not unload a plugin that was never loaded.
            plugin_.clear();
            return false;
        }
        // Started through /Scripting, which runs every script loaded and not yet running (as the
        // desktop's own settings do after a change): the script's own object (/<id> on 5.27)
        // may be another's, as ids are reused while a script unloaded earlier holds its path.
        return sd_bus_call_method(bus_, kKWin, "/Scripting", kScripting, "start", nullptr, nullptr,
                                  "") >= 0;
    }

    // Calls from any sender other than owner_, or arguments that do not read as three strings,
    // change nothing. Every call still gets an empty reply.
    static int focusedCall(sd_bus_message* m, void* data, sd_bus_error*) {
        auto* self = static_cast<KWinFocusProtocol*>(data);
        const char* sender = sd_bus_message_get_sender(m);
        const char *resourceClass = nullptr, *resourceName = nullptr, *desktopFile = nullptr;
        if (sender && self->owner_ == sender &&
            sd_bus_message_read(m, "sss", &resourceClass, &resourceName, &desktopFile) >= 0)
            self->latest_ = kwinWindow(resourceClass, resourceName, desktopFile);
        return sd_bus_reply_method_return(m, "");
    }

    // One method taking three strings and returning nothing; SD_BUS_VTABLE_UNPRIVILEGED lets any
    // caller reach it, and focusedCall checks the sender itself.
    static constexpr sd_bus_vtable kVtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD(kKWinCallbackMethod, "sss", "", &focusedCall, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };

    // The slot of the exported callback object; null when it is not exported.
    sd_bus_slot* object_ = nullptr;
    // The script file's path and the plugin name it was loaded under; they are empty when nothing
    // was written or loaded.
    std::string scriptPath_;
    std::string plugin_;
};

} // namespace

std::unique_ptr<FocusWatcher> makeKWinFocusWatcher() {
    return std::make_unique<SocketFocusWatcher>(std::make_unique<KWinFocusProtocol>());
}

} // namespace keylume::platform
