#pragma once
// A KWin of the test's own: kwin_wayland's virtual backend on a private session bus, in a
// private runtime folder, with its Xwayland for windows (X windows made here with the WM_CLASS
// each case needs; foot, the Wayland terminal, divides by the virtual output's zero refresh rate
// there). The test's own D-Bus calls go through sd-bus. kwin_wayland is installed with file
// capabilities, which a container cannot grant (its start fails with EPERM); a copy in the
// test's folder runs without them.

#include "support/Eventually.h"
#include "support/TestSessionBus.h"
#include "support/TestXServer.h"
#include "support/TestXWindows.h"

#include <systemd/sd-bus.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace keylume::test_support {

class TestKWin {
public:
    // Started, with KWin on its bus and its Xwayland up; none, with why, where kwin_wayland or
    // dbus-daemon is not installed or KWin does not start.
    static std::unique_ptr<TestKWin> start(std::string& why) {
        const std::string kwin = findProgram("kwin_wayland");
        const std::string env = findProgram("env");
        if (kwin.empty() || env.empty()) {
            why = "kwin_wayland and dbus-daemon are not installed (packages kwin-wayland, "
                  "dbus-daemon)";
            return nullptr;
        }
        std::unique_ptr<TestKWin> self(new TestKWin);
        std::string pattern = "/tmp/kl-kwin-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            why = "no temporary folder";
            return nullptr;
        }
        const std::string folder = self->folder_ = pattern;
        std::error_code error;
        const std::string copy = folder + "/kwin_wayland";
        std::filesystem::copy_file(kwin, copy, error);
        if (error || !self->bus_.start(folder + "/bus")) {
            why = "the session bus did not start";
            return nullptr;
        }
        // The program KWin starts once Xwayland is up tells the test its display.
        const std::string displayFile = folder + "/display";
        const std::string tell = "sh -c 'echo $DISPLAY > " + displayFile + ".new && mv " +
                                 displayFile + ".new " + displayFile + " && exec sleep 3600'";
        self->pids_.push_back(spawnProgram(
            env, {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR=" + folder,
                  "HOME=" + folder, "DBUS_SESSION_BUS_ADDRESS=" + self->bus_.address(), copy,
                  "--virtual", "--xwayland", "--no-lockscreen", "--socket", "wayland-kl", "--width",
                  "1024", "--height", "768", tell}));
        if (!eventually(
                [&] {
                    return std::filesystem::exists(displayFile) &&
                           self->bus_.hasOwner("org.kde.KWin");
                },
                std::chrono::seconds(30))) {
            why = "KWin did not start";
            return nullptr;
        }
        std::ifstream(displayFile) >> self->display_;
        self->windows_ = std::make_unique<Windows>(self->display_);
        if (!self->windows_->ok()) {
            why = "KWin's Xwayland does not answer";
            return nullptr;
        }
        return self;
    }

    ~TestKWin() {
        windows_.reset();
        for (auto it = pids_.rbegin(); it != pids_.rend(); ++it)
            end(*it);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    const std::string& folder() const { return folder_; }
    const std::string& bus() const { return bus_.address(); }

    // An X window with this WM_CLASS ("instance\0Class\0"); it takes the focus as it opens.
    void openWindow(const std::string& wmClass) { windows_->make(wmClass); }

    // Gives the focus to the window of this resource class (WM_CLASS's class, which KWin
    // lowercases), as the task switcher would: a script of the test's own, run by KWin.
    bool activate(const std::string& resourceClass) {
        const std::string path = folder_ + "/activate.js";
        std::ofstream(path) << R"(var list = workspace.windowList ? workspace.windowList()
                                    : workspace.clientList();
for (var i = 0; i < list.length; ++i)
    if (String(list[i].resourceClass).toLowerCase() == ")"
                            << resourceClass << R"(".toLowerCase()) {
        if (workspace.activeWindow !== undefined) workspace.activeWindow = list[i];
        else workspace.activeClient = list[i];
    }
)";
        const int32_t id = loadScript(path, "keylume-test-activate");
        if (id < 0)
            return false;
        // Started as the watcher starts its own (see KWinFocusWatcher).
        return callOn("/Scripting", "org.kde.kwin.Scripting", "start");
    }

    bool scriptLoaded(const std::string& plugin) {
        sd_bus* bus = bus_.connect();
        sd_bus_message* reply = nullptr;
        int loaded = 0;
        const bool ok =
            bus &&
            sd_bus_call_method(bus, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                               "isScriptLoaded", nullptr, &reply, "s", plugin.c_str()) >= 0 &&
            sd_bus_message_read(reply, "b", &loaded) >= 0;
        sd_bus_message_unref(reply);
        sd_bus_flush_close_unref(bus);
        return ok && loaded;
    }

    // Ends KWin now (it leaves the bus; its windows lose it).
    void kill() {
        windows_.reset();
        for (pid_t pid : pids_)
            end(pid);
        pids_.clear();
    }

private:
    TestKWin() = default;

    static void end(pid_t pid) {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // /Scripting's loadScript: the script's id, or -1.
    int32_t loadScript(const std::string& path, const char* plugin) {
        sd_bus* bus = bus_.connect();
        sd_bus_message* reply = nullptr;
        int32_t id = -1;
        if (bus)
            sd_bus_call_method(bus, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                               "unloadScript", nullptr, nullptr, "s", plugin);
        if (!bus ||
            sd_bus_call_method(bus, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                               "loadScript", nullptr, &reply, "ss", path.c_str(), plugin) < 0 ||
            sd_bus_message_read(reply, "i", &id) < 0)
            id = -1;
        sd_bus_message_unref(reply);
        sd_bus_flush_close_unref(bus);
        return id;
    }

    bool callOn(const std::string& path, const char* interface, const char* method) {
        sd_bus* bus = bus_.connect();
        const bool ok = bus && sd_bus_call_method(bus, "org.kde.KWin", path.c_str(), interface,
                                                  method, nullptr, nullptr, "") >= 0;
        sd_bus_flush_close_unref(bus);
        return ok;
    }

    std::string folder_;
    TestSessionBus bus_;
    std::string display_;
    std::vector<pid_t> pids_; // KWin
    std::unique_ptr<Windows> windows_;
};

} // namespace keylume::test_support
