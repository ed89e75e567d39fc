#pragma once
// A GNOME Shell of the test's own: gnome-shell --headless with a virtual monitor, on private
// session and system buses, in a private runtime folder and home, with settings in memory;
// Keylume's extension (data/gnome-shell, the one for this Shell's version) installed in the home
// but off, and a test extension (tests/platform/data/gnome-shell) on, whose Activate(class)
// leaves the overview and focuses a window as a user's click would. Windows are foot terminals.

#include "support/Eventually.h"
#include "support/TestSessionBus.h"
#include "support/TestXServer.h"

#include <systemd/sd-bus.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace keylume::test_support {

class TestGnomeShell {
public:
    static constexpr char kTestExtension[] = "keylume-test-activate@keylume.invalid";

    // extensions: the build's (a folder per format); testExtensions: the tests' own.
    static std::unique_ptr<TestGnomeShell> start(const std::filesystem::path& extensions,
                                                 const std::filesystem::path& testExtensions,
                                                 const std::string& uuid, std::string& why) {
        const std::string shell = findProgram("gnome-shell");
        const std::string foot = findProgram("foot");
        const std::string env = findProgram("env");
        if (shell.empty() || foot.empty() || env.empty()) {
            why = "gnome-shell and foot are not installed (packages gnome-shell, foot)";
            return nullptr;
        }
        std::unique_ptr<TestGnomeShell> self(new TestGnomeShell);
        std::string pattern = "/tmp/kl-gnome-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            why = "no temporary folder";
            return nullptr;
        }
        const std::string folder = self->folder_ = pattern;
        self->foot_ = foot;
        self->env_ = env;
        // Only 43 and 44 here: the test extension is written for them.
        const std::filesystem::path installed =
            folder + "/home/.local/share/gnome-shell/extensions";
        std::error_code error;
        std::filesystem::create_directories(installed, error);
        std::filesystem::copy(extensions / "43", installed / uuid, error);
        if (!error)
            std::filesystem::copy(testExtensions / kTestExtension, installed / kTestExtension,
                                  error);
        if (error || !self->bus_.start(folder + "/bus") ||
            !self->systemBus_.start(folder + "/system_bus")) {
            why = "no private buses";
            return nullptr;
        }
        self->pid_ = spawnProgram(
            env, {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR=" + folder,
                  "HOME=" + folder + "/home", "GSETTINGS_BACKEND=memory",
                  "DBUS_SESSION_BUS_ADDRESS=" + self->bus_.address(),
                  "DBUS_SYSTEM_BUS_ADDRESS=" + self->systemBus_.address(), shell, "--headless",
                  "--wayland", "--no-x11", "--wayland-display", "wayland-gs", "--virtual-monitor",
                  "1024x768"});
        if (!eventually([&] { return self->bus_.hasOwner("org.gnome.Shell"); },
                        std::chrono::seconds(60)) ||
            !eventually([&] { return self->enable(kTestExtension); }, std::chrono::seconds(60))) {
            why = "GNOME Shell did not start";
            return nullptr;
        }
        return self;
    }

    ~TestGnomeShell() {
        kill();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    const std::string& bus() const { return bus_.address(); }
    // The Shell's runtime folder, where its Wayland socket "wayland-gs" is.
    const std::string& folder() const { return folder_; }

    // Turns an installed extension on, as gnome-extensions enable does; false until the Shell
    // has read its extensions.
    bool enable(const char* uuid) {
        sd_bus* bus = bus_.connect();
        sd_bus_message* reply = nullptr;
        int done = 0;
        const bool ok = bus &&
                        sd_bus_call_method(bus, "org.gnome.Shell", "/org/gnome/Shell",
                                           "org.gnome.Shell.Extensions", "EnableExtension", nullptr,
                                           &reply, "s", uuid) >= 0 &&
                        sd_bus_message_read(reply, "b", &done) >= 0;
        sd_bus_message_unref(reply);
        sd_bus_flush_close_unref(bus);
        return ok && done;
    }

    // A terminal window with this application id.
    bool openWindow(const std::string& appId) {
        const pid_t pid = spawnProgram(
            env_, {"-u", "DISPLAY", "XDG_RUNTIME_DIR=" + folder_, "HOME=" + folder_ + "/home",
                   "WAYLAND_DISPLAY=wayland-gs", foot_, "--app-id=" + appId, "sleep", "120"});
        windows_.push_back(pid);
        return pid > 0;
    }

    // Focuses the window of this class (a Wayland window's application id); false when there
    // is none (yet).
    bool activate(const std::string& wmClass) {
        sd_bus* bus = bus_.connect();
        sd_bus_message* reply = nullptr;
        int found = 0;
        const bool ok = bus &&
                        sd_bus_call_method(bus, "org.gnome.Shell", "/org/keylume/TestActivate",
                                           "org.keylume.TestActivate", "Activate", nullptr, &reply,
                                           "s", wmClass.c_str()) >= 0 &&
                        sd_bus_message_read(reply, "b", &found) >= 0;
        sd_bus_message_unref(reply);
        sd_bus_flush_close_unref(bus);
        return ok && found;
    }

    // "minimised", "focused" or "shown" for the window of this title; empty when there is none.
    std::string windowState(const std::string& title) { return ask("State", title.c_str()); }

    // An activation token from the Shell's launcher, as a program it starts gets.
    std::string launchToken() { return ask("LaunchToken", nullptr); }

    // Ends the Shell now (it leaves the bus; its windows lose it).
    void kill() {
        for (pid_t pid : windows_)
            end(pid);
        windows_.clear();
        end(pid_);
        pid_ = -1;
    }

private:
    TestGnomeShell() = default;

    // A string the test extension answers (to a string argument where there is one); empty
    // when it does not answer.
    std::string ask(const char* method, const char* argument) {
        sd_bus* bus = bus_.connect();
        sd_bus_message* reply = nullptr;
        const char* answer = nullptr;
        std::string result;
        const int called =
            !bus ? -1
            : argument
                ? sd_bus_call_method(bus, "org.gnome.Shell", "/org/keylume/TestActivate",
                                     "org.keylume.TestActivate", method, nullptr, &reply, "s",
                                     argument)
                : sd_bus_call_method(bus, "org.gnome.Shell", "/org/keylume/TestActivate",
                                     "org.keylume.TestActivate", method, nullptr, &reply, "");
        if (called >= 0 && sd_bus_message_read(reply, "s", &answer) >= 0 && answer)
            result = answer;
        sd_bus_message_unref(reply);
        sd_bus_flush_close_unref(bus);
        return result;
    }

    static void end(pid_t pid) {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }

    std::string folder_;
    std::string foot_;
    std::string env_;
    TestSessionBus bus_;
    TestSessionBus systemBus_;
    pid_t pid_ = -1;
    std::vector<pid_t> windows_;
};

} // namespace keylume::test_support
