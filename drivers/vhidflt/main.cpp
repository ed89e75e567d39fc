// keylume-vhidflt: the keyboard filter driver daemon. See PROTOCOL.md for what it speaks.
//
//   keylume-vhidflt --config <config.xml> [--socket <path>] [--group <name>] [--no-seat-user]
//                   [--seat-file <path>] [--max-clients <n>]
//                   [--simulate-input <socket> --forward-log <file>]

#include "Daemon.h"
#include "InputLayer.h"
#include "config/DeviceConfig.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>

using namespace keylume;
using namespace keylume::vhidflt;

namespace {

// Prints the accepted command line to stderr and returns 2, the exit status for bad arguments, so
// main can return it directly.
int usage() {
    std::fprintf(stderr,
                 "usage: keylume-vhidflt --config <config.xml> [--socket <path>] [--group <name>]\n"
                 "       [--no-seat-user] [--seat-file <path>] [--max-clients <n>]\n"
                 "       [--simulate-input <socket> --forward-log <file>]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    DaemonOptions options;
    std::string configPath, simInput, forwardLog;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Consumes the next argument when there is one. An option given last with no value gets
        // nullptr, its condition fails, and parsing falls through to usage().
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (arg == "--config" && (v = value()))
            configPath = v;
        else if (arg == "--socket" && (v = value()))
            options.socketPath = v;
        else if (arg == "--group" && (v = value())) {
            // The name is resolved to its gid here, once. An unknown group stops the daemon with
            // status 2 instead of letting it run without the group.
            group* g = ::getgrnam(v);
            if (!g) {
                std::fprintf(stderr, "keylume-vhidflt: no group %s\n", v);
                return 2;
            }
            options.group = g->gr_gid;
        } else if (arg == "--no-seat-user")
            options.seatFile.clear();
        else if (arg == "--seat-file" && (v = value()))
            options.seatFile = v; // logind's state file of another seat, or a test's
        else if (arg == "--max-clients" && (v = value()))
            options.maxClients = std::max(1, std::atoi(v));
        else if (arg == "--simulate-input" && (v = value()))
            simInput = v;
        else if (arg == "--forward-log" && (v = value()))
            forwardLog = v;
        else
            return usage();
    }
    // The config is required, and the two simulation options go together: either one given without
    // the other is rejected.
    if (configPath.empty() || simInput.empty() != forwardLog.empty())
        return usage();

    // The whole file is read into memory because the config is parsed from a buffer.
    std::ifstream in(configPath, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "keylume-vhidflt: cannot read %s\n", configPath.c_str());
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    DeviceConfig config;
    config.loadFromBuffer(text.str());

    // Writing to a client that has hung up then fails with EPIPE instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // SIGTERM and SIGINT are blocked before signalfd is created, so they queue on stopFd for the
    // daemon's run loop instead of ending the process through their default action.
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    int stopFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC);

    std::unique_ptr<KeySourceFinder> finder;
    std::unique_ptr<KeySink> sink;
    if (!simInput.empty()) {
        finder = makeSimulatedFinder(simInput);
        sink = makeLogSink(forwardLog);
    } else {
        auto keyboard = keyboardIds(config.vendorId, config.productId);
        if (keyboard) {
            finder = makeEvdevFinder(*keyboard);
        } else {
            std::fprintf(stderr,
                         "keylume-vhidflt: %s names no keyboard (<usb vid=\"...\"> is missing, 0"
                         " or not a 16-bit id): no device is grabbed. Put the keyboard's vendor"
                         " and product id there and restart the daemon.\n",
                         configPath.c_str());
            // The daemon still starts and listens with a finder for no keyboard, instead of
            // exiting.
            finder = makeNoKeyboardFinder();
        }
        // Its device appears with the first keyboard grabbed, so a daemon with no keyboard
        // leaves no input device behind.
        sink = makeUinputSink();
    }
    // finder and sink are passed by reference and stay alive in main until run returns.
    Daemon daemon(options, *finder, *sink);
    if (!daemon.listen())
        return 1;
    // run's result becomes the exit status, while a failed listen exits with 1.
    return daemon.run(stopFd);
}
