#pragma once
// The keyboard as tests and the demo see it: a composite HID device on a SimHidBackend that
// answers the command report (id 7) on its command interface, with plug and unplug notices on a
// SimDeviceNotifier.
//
// Interfaces, in enumeration order (ids from the DeviceConfig; a product id of 0 becomes 0x0001,
// an interface number of -1 becomes 1):
//   - the boot keyboard on mi_00 (mi_01 when the command interface is on mi_00);
//   - when the configured collection is 0 or more, a consumer collection on the command
//     interface's mi (col01, or col02 when the command collection is col01);
//   - the command collection on the configured mi and col (no col when the collection is -1).
// Paths have the system's form "\\?\hid#vid_1209&pid_0001&mi_01&col02#7&<n>&0&<i>#{hid class}",
// in lower case, with <n> new on every plug, so a replugged keyboard has new paths and handles of
// the old ones fail. Notices carry the same paths in upper case, as the system sends them, and a
// USB device notice (no HID interface) comes first on arrival and last on removal.
//
// The command interface (caps: feature and output report length 8):
//   - SetFeature "07 F1 ..." then GetFeature answers "07 <major> <minor> 00 00 00 00 00"
//     (default version 1.0);
//   - SetFeature "07 FF FF 20 ..." stores the side light, any other "07 FF FF ..." the main light;
//   - every other SetFeature of id 7 is taken and read back by the next GetFeature;
//   - output report "07 F0 AA ..." restores the factory state (no lights stored), then, on the
//     keyboard's own thread, unplugs and plugs back after the delays of setRestoreDelays, with
//     the notices (delivered on that thread);
//   - reports of other ids or lengths fail. The other interfaces fail every report.
//
// Every report the command interface takes (and every answer it gives) is logged with its
// steady-clock time, taken when the report arrives. The log keeps the latest reports only
// (setLogLimit), so a long --simulate session does not grow without bound. Each interface lists
// the firmware version as its release number (major * 256 + minor).
//
// For tests and --simulate: plug/unplug, setFirmwareVersion, mainLight/sideLight, reports (the
// log, for pacing checks; setLogLimit), setStallWrites, setEcho (&std::cerr for --simulate),
// setObserver (the simulated keyboard panel), setReportDelay with maxConcurrentReports,
// setRestoreDelays with waitForRestore and restoreCount.

#include "hid/HidReport.h"
#include "platform/sim/SimDeviceNotifier.h"
#include "platform/sim/SimHidBackend.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace keylume {
class DeviceConfig;
}

namespace keylume::sim {

class SimKeyboard {
public:
    using Clock = std::chrono::steady_clock;

    enum class ReportKind { SetFeature, GetFeature, Output };
    struct LoggedReport {
        ReportKind kind;
        HidReport bytes; // as received (SetFeature, Output) or as answered (GetFeature)
        Clock::time_point time;
    };

    // Plugs the keyboard in at once (its arrival notices go to whatever handler is registered).
    SimKeyboard(SimHidBackend& backend, SimDeviceNotifier& notifier, const DeviceConfig& config);
    // Detaches the interfaces without notices; waits for a restore cycle in progress to stop.
    ~SimKeyboard();
    SimKeyboard(const SimKeyboard&) = delete;
    SimKeyboard& operator=(const SimKeyboard&) = delete;

    // Plug and unplug, with arrival and removal notices delivered on the calling thread. Plugging a
    // plugged keyboard or unplugging an unplugged one does nothing.
    void plug();
    void unplug();
    bool isPlugged() const;

    // The command interface's path while plugged (lower case), empty while unplugged.
    std::string commandPath() const;
    // Every interface's path while plugged, in enumeration order.
    std::vector<std::string> interfacePaths() const;

    // The answer to the version request. Kept across the factory restore.
    void setFirmwareVersion(uint8_t major, uint8_t minor);
    // major * 256 + minor.
    int32_t firmwareVersion() const;

    // The last main or side light command stored; none after the factory restore.
    std::optional<HidReport> mainLight() const;
    std::optional<HidReport> sideLight() const;

    // The log of reports, oldest first: the latest logLimit() of them.
    std::vector<LoggedReport> reports() const;
    void clearReports();
    // How many reports the log keeps (default kDefaultLogLimit, at least 1); lowering it drops
    // the oldest at once.
    static constexpr size_t kDefaultLogLimit = 4096;
    void setLogLimit(size_t limit);
    size_t logLimit() const;

    // While set, output reports are not taken: a write waits until its time-out and returns 0 (the
    // request is then dropped), or completes when stalling ends first.
    void setStallWrites(bool stall);
    // While set, every feature report is refused (as a stalled SET_REPORT is): not taken, not
    // logged, and the sender told it failed.
    void setRefuseFeatures(bool refuse);

    // Every report the command interface receives is printed to out as
    // "sim: feature 07 ff ff 13 03 01 00 00" or "sim: output 07 f0 aa 00 00 00 00 00"; nullptr
    // stops it. The stream must outlive the keyboard or the next setEcho.
    void setEcho(std::ostream* out);

    // Told of what happens to the keyboard, for a view of it (the simulated keyboard panel):
    // every report logged (as reports() lists it) and every plug and unplug, including the
    // factory restore's. Called on the thread the report or the plug came from, under the
    // keyboard's lock, so it must be quick and must not call the keyboard; once setObserver
    // returns, the observer it replaced is never called again. An empty one stops it.
    struct Observation {
        enum class Kind { Report, Plugged, Unplugged };
        Kind kind = Kind::Report;
        LoggedReport report{}; // Kind::Report only
    };
    using Observer = std::function<void(const Observation&)>;
    void setObserver(Observer observer);

    // Each report takes this long inside the keyboard (default 0), to make overlaps visible.
    void setReportDelay(std::chrono::milliseconds delay);
    // The most reports that were ever in progress at the same time on the command interface.
    int maxConcurrentReports() const;

    // The factory restore's unplug and replug delays (defaults 50 ms and 200 ms).
    void setRestoreDelays(std::chrono::milliseconds unplugAfter,
                          std::chrono::milliseconds replugAfter);
    // Waits until no restore cycle is pending (the keyboard is back). False on time-out.
    bool waitForRestore(std::chrono::milliseconds timeout) const;
    // How many factory restores the keyboard has received.
    int restoreCount() const;

    struct Core;

private:
    void restoreLoop();

    std::shared_ptr<Core> core_;
    SimHidBackend& backend_;
    SimDeviceNotifier& notifier_;
    std::mutex plugMutex_; // serialises plug and unplug with their notices
    std::thread restoreThread_;
};

} // namespace keylume::sim
