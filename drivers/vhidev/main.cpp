// keylume-vhidev: the virtual keyboard device. Runs as root with no capability (it opens
// /dev/uhid, root's own), normally as the keylume-vhidev service; the program finds the device
// among its HID interfaces and types through it. SIGTERM or SIGINT removes the device, which
// releases every key it held.

#include "drivers/vhidev/UhidLink.h"
#include "drivers/vhidev/VhidevDevice.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/signalfd.h>
#include <unistd.h>

using namespace keylume::vhidev;

int main(int argc, char** argv) {
    if (argc > 1) {
        const bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
        std::fprintf(help ? stdout : stderr,
                     "Usage: keylume-vhidev\n"
                     "Creates the virtual keyboard device until stopped by SIGTERM or SIGINT.\n");
        return help ? 0 : 2;
    }

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    const int stopFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (stopFd < 0) {
        std::fprintf(stderr, "keylume-vhidev: signalfd: %s\n", std::strerror(errno));
        return 1;
    }

    UhidLink link = UhidLink::openDevice();
    if (link.fd() < 0) {
        std::fprintf(stderr,
                     "keylume-vhidev: cannot open /dev/uhid: %s (is the uhid module loaded?)\n",
                     std::strerror(errno));
        return 1;
    }
    VhidevDevice device(link);
    if (!device.create()) {
        std::fprintf(stderr, "keylume-vhidev: cannot create the device: %s\n",
                     std::strerror(errno));
        return 1;
    }
    std::fprintf(stderr, "keylume-vhidev: virtual keyboard created\n");

    const bool stopped = device.serve(stopFd);
    device.destroy();
    ::close(stopFd);
    if (!stopped) {
        std::fprintf(stderr, "keylume-vhidev: the uhid link failed\n");
        return 1;
    }
    std::fprintf(stderr, "keylume-vhidev: virtual keyboard removed\n");
    return 0;
}
