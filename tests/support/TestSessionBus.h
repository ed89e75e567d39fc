#pragma once
// A private D-Bus bus for a desktop started by a test (dbus-daemon with the session bus's rules,
// at a path in the test's folder), and the test's own sd-bus connections to it.

#include "support/Eventually.h"
#include "support/TestXServer.h"

#include <systemd/sd-bus.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

namespace keylume::test_support {

class TestSessionBus {
public:
    ~TestSessionBus() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // Listening at path; false when dbus-daemon is missing or does not start.
    bool start(const std::string& path) {
        const std::string daemon = findProgram("dbus-daemon");
        if (daemon.empty())
            return false;
        address_ = "unix:path=" + path;
        pid_ = spawnProgram(daemon, {"--session", "--nofork", "--address=" + address_});
        // The socket's file appears at bind(), a moment before the daemon listens on it.
        return pid_ > 0 && eventually([&] {
                   if (!std::filesystem::exists(path))
                       return false;
                   sd_bus* bus = connect();
                   sd_bus_flush_close_unref(bus);
                   return bus != nullptr;
               });
    }

    const std::string& address() const { return address_; }

    // A connection of the test's own; null when the bus does not answer. Close it with
    // sd_bus_flush_close_unref.
    sd_bus* connect() const {
        sd_bus* bus = nullptr;
        if (sd_bus_new(&bus) < 0)
            return nullptr;
        if (sd_bus_set_address(bus, address_.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
            sd_bus_start(bus) < 0)
            return sd_bus_flush_close_unref(bus);
        return bus;
    }

    bool hasOwner(const char* name) const {
        sd_bus* bus = connect();
        const bool there =
            bus && sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                      "org.freedesktop.DBus", "GetNameOwner", nullptr, nullptr, "s",
                                      name) >= 0;
        sd_bus_flush_close_unref(bus);
        return there;
    }

private:
    std::string address_;
    pid_t pid_ = -1;
};

} // namespace keylume::test_support
