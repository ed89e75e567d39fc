/*
 * Simulates a keyboard whose HID interfaces are laid out from a DeviceConfig, attaching them to
 * SimHidBackend and posting arrival and removal notices through SimDeviceNotifier as it plugs and
 * unplugs. All state lives in a shared Core guarded by one mutex and one condition variable, and
 * interfaces hold the Core, so they keep answering after the keyboard drops them. Only the command
 * interface accepts reports: 8 bytes starting with kReportId. A certain output report starts a
 * restore cycle, in which a background thread unplugs and replugs the device after configured
 * delays. plugMutex_ orders plug and unplug, so each posts its notices together.
 */
#include "platform/sim/SimKeyboard.h"

#include "config/DeviceConfig.h"
#include "hid/DevicePath.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <deque>

namespace keylume::sim {
namespace {

constexpr const char* kHidClass = "{4d1e55b2-f16f-11cf-88cb-001111000030}";
constexpr const char* kUsbDeviceClass = "{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
// Every report the command interface accepts starts with this byte.
constexpr uint8_t kReportId = 0x07;

enum class Role { BootKeyboard, Consumer, Command };

struct Layout {
    Role role;
    int32_t interfaceNumber;
    int32_t collectionNumber;
};

std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Lowercase hex separated by spaces: a report starting 0x07, 0xF1 prints as "07 f1 00 ...".
std::string hexBytes(const HidReport& report) {
    std::string out;
    char buf[4];
    for (size_t i = 0; i < report.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02x" : "%02x", report[i]);
        out += buf;
    }
    return out;
}

// plug() takes each enumeration entry's usage page and usage from these same caps.
platform::HidCaps capsFor(Role role) {
    platform::HidCaps caps;
    switch (role) {
    case Role::BootKeyboard:
        caps = {0x0001, 0x0006, 9, 2, 0};
        break;
    case Role::Consumer:
        caps = {0x000C, 0x0001, 3, 0, 0};
        break;
    case Role::Command:
        caps = {0xFF00, 0x0002, 0, 8, 8};
        break;
    }
    return caps;
}

} // namespace

struct SimKeyboard::Core {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;

    int32_t vendorId = 0;
    int32_t productId = 0;
    std::vector<Layout> layout;

    // Plug state (changed under plugMutex_ and mutex).
    bool plugged = false;
    // Raised on every plug, so every instance id and USB path changes across a replug; generation
    // 1 and index 0 give the instance "7&2a5f1c31&0&0000".
    uint32_t generation = 0;
    std::vector<std::shared_ptr<SimHidInterface>> interfaces;

    // Keyboard state.
    uint8_t major = 1;
    uint8_t minor = 0;
    // The report id followed by zero bytes, as factoryReset also restores.
    HidReport feature{kReportId};
    std::optional<HidReport> mainLight;
    std::optional<HidReport> sideLight;

    // When full, the oldest report is dropped first.
    std::deque<LoggedReport> log; // the latest logLimit reports
    size_t logLimit = kDefaultLogLimit;
    std::ostream* echo = nullptr;
    Observer observer;
    bool stallWrites = false;
    bool refuseFeatures = false;
    std::chrono::milliseconds reportDelay{0};
    // inFlight counts reports inside serve; maxInFlight keeps its peak, which maxConcurrentReports
    // returns.
    int inFlight = 0;
    int maxInFlight = 0;

    std::chrono::milliseconds unplugAfter{50};
    std::chrono::milliseconds replugAfter{200};
    // restoreRequested wakes the restore thread and is cleared when a cycle starts; restorePending
    // stays true until a cycle ends with no newer request, which is what waitForRestore waits for.
    bool restoreRequested = false;
    bool restorePending = false;
    int restores = 0;
    bool stopping = false;

    // index is the interface's position in the sorted layout, so each path stays distinct within
    // one plug.
    std::string pathOf(const Layout& l, size_t index) const {
        DevicePathFields fields{vendorId, productId, l.interfaceNumber, l.collectionNumber};
        char instance[48];
        std::snprintf(instance, sizeof instance, "7&%x&0&%04zx", 0x2a5f1c30u + generation, index);
        return "\\\\?\\" + formatDevicePath(fields, instance) + "#" + kHidClass;
    }
    std::string usbPath() const {
        char buf[96];
        std::snprintf(buf, sizeof buf, "\\\\?\\USB#VID_%04X&PID_%04X#5&%X&0&2#%s",
                      static_cast<unsigned>(vendorId), static_cast<unsigned>(productId),
                      0x1b2c3d40u + generation, upper(kUsbDeviceClass).c_str());
        return buf;
    }

    // Runs one report with the in-flight bookkeeping and the configured delay.
    template <class F> auto serve(F&& body) {
        std::chrono::milliseconds delay;
        {
            std::lock_guard lock(mutex);
            maxInFlight = std::max(maxInFlight, ++inFlight);
            delay = reportDelay;
        }
        if (delay.count() > 0)
            std::this_thread::sleep_for(delay);
        auto result = body();
        std::lock_guard lock(mutex);
        --inFlight;
        return result;
    }

    // Callers hold mutex, so the observer runs under it and must not call SimKeyboard methods that
    // lock.
    void record(ReportKind kind, const HidReport& bytes, Clock::time_point at) {
        log.push_back({kind, bytes, at});
        trimLog();
        if (observer)
            observer({Observation::Kind::Report, log.back()});
        // Feature reads are logged and observed but never echoed.
        if (echo && kind != ReportKind::GetFeature)
            *echo << "sim: " << (kind == ReportKind::Output ? "output " : "feature ")
                  << hexBytes(bytes) << std::endl;
    }

    void trimLog() {
        while (log.size() > logLimit)
            log.pop_front();
    }

    void observePlug(bool nowPlugged) {
        if (observer)
            observer({nowPlugged ? Observation::Kind::Plugged : Observation::Kind::Unplugged, {}});
    }

    // The firmware version and the log are left as they are.
    void factoryReset() {
        feature = HidReport{kReportId};
        mainLight.reset();
        sideLight.reset();
    }
};

namespace {

class KeyboardInterface : public SimHidInterface {
public:
    KeyboardInterface(std::shared_ptr<SimKeyboard::Core> core, Role role,
                      platform::HidEnumEntry entry)
        : core_(std::move(core)), role_(role), entry_(std::move(entry)) {}

    platform::HidEnumEntry entry() const override {
        platform::HidEnumEntry e = entry_;
        std::lock_guard lock(core_->mutex);
        // Major in the high byte: version 1.2 gives 0x0102. The value is read on each call, so
        // setFirmwareVersion shows in the next listing.
        e.versionNumber = static_cast<uint16_t>(core_->major << 8 | core_->minor);
        return e;
    }
    platform::HidCaps caps() const override { return capsFor(role_); }

    bool getFeature(uint8_t* report, size_t length) override {
        // Any other role, length or first byte fails without touching the log.
        if (role_ != Role::Command || length != 8 || report[0] != kReportId)
            return false;
        // Taken before serve, so the log holds the time of the request, ahead of any report delay.
        auto at = SimKeyboard::Clock::now();
        return core_->serve([&] {
            std::lock_guard lock(core_->mutex);
            // The stored feature is copied whole over the caller's 8 bytes.
            std::copy(core_->feature.begin(), core_->feature.end(), report);
            core_->record(SimKeyboard::ReportKind::GetFeature, core_->feature, at);
            return true;
        });
    }

    bool setFeature(const uint8_t* report, size_t length) override {
        if (role_ != Role::Command || length != 8 || report[0] != kReportId)
            return false;
        auto at = SimKeyboard::Clock::now();
        HidReport bytes;
        std::copy(report, report + 8, bytes.begin());
        return core_->serve([&] {
            std::lock_guard lock(core_->mutex);
            // A refused write leaves no log entry and no state change.
            if (core_->refuseFeatures)
                return false; // a stalled SET_REPORT: nothing is taken
            core_->record(SimKeyboard::ReportKind::SetFeature, bytes, at);
            core_->feature = bytes;
            // With byte 1 at 0xF1, the stored feature becomes the report id, major and minor, so
            // the next read returns the version: 1.2 reads back 07 01 02 00 00 00 00 00. With
            // bytes 1 and 2 both 0xFF, the report is stored as the side light when byte 3 is 0x20,
            // else as the main light.
            if (bytes[1] == 0xF1) {
                core_->feature = HidReport{kReportId, core_->major, core_->minor};
            } else if (bytes[1] == 0xFF && bytes[2] == 0xFF) {
                (bytes[3] == 0x20 ? core_->sideLight : core_->mainLight) = bytes;
            }
            return true;
        });
    }

    // While stallWrites is set, the write waits up to timeout and then returns 0 unlogged;
    // clearing the stall or destroying the keyboard releases it.
    size_t write(const uint8_t* report, size_t length, std::chrono::milliseconds timeout) override {
        if (role_ != Role::Command || length != 8 || report[0] != kReportId)
            return 0;
        auto at = SimKeyboard::Clock::now();
        {
            std::unique_lock lock(core_->mutex);
            // A stalled keyboard never takes the report; the request is dropped at its time-out.
            if (!core_->changed.wait_for(lock, timeout,
                                         [&] { return !core_->stallWrites || core_->stopping; }))
                return 0;
        }
        HidReport bytes;
        std::copy(report, report + 8, bytes.begin());
        return core_->serve([&] {
            std::lock_guard lock(core_->mutex);
            core_->record(SimKeyboard::ReportKind::Output, bytes, at);
            // Bytes 1 and 2 at 0xF0 and 0xAA reset the feature and the lights, count a restore and
            // wake the restore thread; the write still reports 8 bytes.
            if (bytes[1] == 0xF0 && bytes[2] == 0xAA) {
                core_->factoryReset();
                ++core_->restores;
                core_->restoreRequested = true;
                core_->restorePending = true;
                core_->changed.notify_all();
            }
            return size_t{8};
        });
    }

private:
    std::shared_ptr<SimKeyboard::Core> core_;
    Role role_;
    platform::HidEnumEntry entry_;
};

} // namespace

SimKeyboard::SimKeyboard(SimHidBackend& backend, SimDeviceNotifier& notifier,
                         const DeviceConfig& config)
    : core_(std::make_shared<Core>()), backend_(backend), notifier_(notifier) {
    // The vendor is cut to 16 bits; a product of 0 becomes 0x0001.
    core_->vendorId = config.vendorId & 0xFFFF;
    core_->productId = config.productId != 0 ? (config.productId & 0xFFFF) : 0x0001;
    // The command interface defaults to 1; the boot keyboard takes interface 0, or 1 when the
    // command interface is 0.
    int32_t commandMi = config.interfaceNumber >= 0 ? config.interfaceNumber : 1;
    int32_t commandCol = config.collectionNumber;
    core_->layout.push_back({Role::BootKeyboard, commandMi == 0 ? 1 : 0, -1});
    // With a collection number, a consumer collection shares the command interface, numbered 2
    // when the command collection is 1, else 1; interface 1, collection 1 gives boot (0, -1),
    // command (1, 1) and consumer (1, 2).
    if (commandCol >= 0)
        core_->layout.push_back({Role::Consumer, commandMi, commandCol == 1 ? 2 : 1});
    core_->layout.push_back({Role::Command, commandMi, commandCol});
    // Sorted by interface, then collection, which fixes each path's index: the example above
    // becomes boot, command, consumer at indexes 0, 1 and 2.
    std::stable_sort(
        core_->layout.begin(), core_->layout.end(), [](const Layout& a, const Layout& b) {
            return a.interfaceNumber != b.interfaceNumber ? a.interfaceNumber < b.interfaceNumber
                                                          : a.collectionNumber < b.collectionNumber;
        });
    // Plugged before the restore thread starts, and that thread uses this, so it must be joined
    // before the members go.
    plug();
    restoreThread_ = std::thread([this] { restoreLoop(); });
}

SimKeyboard::~SimKeyboard() {
    {
        // Setting stopping releases the restore thread and any stalled write.
        std::lock_guard lock(core_->mutex);
        core_->stopping = true;
        core_->changed.notify_all();
    }
    restoreThread_.join();
    // Taken only after the join, because the restore thread's plug and unplug take plugMutex_
    // themselves. No removal notices are posted on destruction.
    std::lock_guard plugLock(plugMutex_);
    std::vector<std::shared_ptr<SimHidInterface>> interfaces;
    {
        std::lock_guard lock(core_->mutex);
        interfaces.swap(core_->interfaces);
        core_->plugged = false;
    }
    for (const auto& iface : interfaces)
        backend_.detach(iface);
}

void SimKeyboard::plug() {
    std::lock_guard plugLock(plugMutex_);
    std::vector<std::shared_ptr<SimHidInterface>> interfaces;
    std::vector<std::string> paths;
    std::string usbPath;
    {
        std::lock_guard lock(core_->mutex);
        // Plugging twice does nothing.
        if (core_->plugged)
            return;
        ++core_->generation;
        for (size_t i = 0; i < core_->layout.size(); ++i) {
            const Layout& l = core_->layout[i];
            platform::HidEnumEntry entry;
            entry.path = core_->pathOf(l, i);
            entry.vendorId = core_->vendorId;
            entry.productId = core_->productId;
            entry.interfaceNumber = l.interfaceNumber;
            entry.collectionNumber = l.collectionNumber;
            entry.usagePage = capsFor(l.role).usagePage;
            entry.usage = capsFor(l.role).usage;
            paths.push_back(entry.path);
            interfaces.push_back(
                std::make_shared<KeyboardInterface>(core_, l.role, std::move(entry)));
        }
        // Paths and interfaces are built under the core mutex; attaching and posting happen
        // outside it, so a handler may call back into this keyboard.
        core_->interfaces = interfaces;
        core_->plugged = true;
        core_->observePlug(true);
        usbPath = core_->usbPath();
    }
    // Attached before any notice, so a handler answering an arrival finds the interfaces in
    // enumerate; the USB parent arrives first, then each interface's path in upper case.
    for (const auto& iface : interfaces)
        backend_.attach(iface);
    using Kind = platform::DeviceNotice::Kind;
    notifier_.post({Kind::Arrival, usbPath});
    for (const auto& path : paths)
        notifier_.post({Kind::Arrival, upper(path)});
}

void SimKeyboard::unplug() {
    std::lock_guard plugLock(plugMutex_);
    std::vector<std::shared_ptr<SimHidInterface>> interfaces;
    std::string usbPath;
    {
        std::lock_guard lock(core_->mutex);
        if (!core_->plugged)
            return;
        // Unplugging twice does nothing.
        interfaces.swap(core_->interfaces);
        core_->plugged = false;
        core_->observePlug(false);
        usbPath = core_->usbPath();
    }
    using Kind = platform::DeviceNotice::Kind;
    // Each interface is detached before its notice, so its handles already fail when the handler
    // runs; the USB parent's removal comes last, the reverse of plug.
    for (const auto& iface : interfaces) {
        backend_.detach(iface);
        notifier_.post({Kind::Removal, upper(iface->entry().path)});
    }
    notifier_.post({Kind::Removal, usbPath});
}

bool SimKeyboard::isPlugged() const {
    std::lock_guard lock(core_->mutex);
    return core_->plugged;
}

// Recomputed from the current generation; empty while unplugged.
std::string SimKeyboard::commandPath() const {
    std::lock_guard lock(core_->mutex);
    if (!core_->plugged)
        return {};
    for (size_t i = 0; i < core_->layout.size(); ++i)
        if (core_->layout[i].role == Role::Command)
            return core_->pathOf(core_->layout[i], i);
    return {};
}

std::vector<std::string> SimKeyboard::interfacePaths() const {
    std::lock_guard lock(core_->mutex);
    std::vector<std::string> paths;
    if (core_->plugged)
        for (size_t i = 0; i < core_->layout.size(); ++i)
            paths.push_back(core_->pathOf(core_->layout[i], i));
    return paths;
}

void SimKeyboard::setFirmwareVersion(uint8_t major, uint8_t minor) {
    std::lock_guard lock(core_->mutex);
    core_->major = major;
    core_->minor = minor;
}

int32_t SimKeyboard::firmwareVersion() const {
    std::lock_guard lock(core_->mutex);
    // Major times 256 plus minor: version 1.2 gives 258.
    return core_->major * 256 + core_->minor;
}

std::optional<HidReport> SimKeyboard::mainLight() const {
    std::lock_guard lock(core_->mutex);
    return core_->mainLight;
}

std::optional<HidReport> SimKeyboard::sideLight() const {
    std::lock_guard lock(core_->mutex);
    return core_->sideLight;
}

std::vector<SimKeyboard::LoggedReport> SimKeyboard::reports() const {
    std::lock_guard lock(core_->mutex);
    return {core_->log.begin(), core_->log.end()};
}

void SimKeyboard::clearReports() {
    std::lock_guard lock(core_->mutex);
    core_->log.clear();
}

void SimKeyboard::setLogLimit(size_t limit) {
    std::lock_guard lock(core_->mutex);
    // A limit of 0 becomes 1, and shrinking drops the oldest reports at once.
    core_->logLimit = std::max<size_t>(limit, 1);
    core_->trimLog();
}

size_t SimKeyboard::logLimit() const {
    std::lock_guard lock(core_->mutex);
    return core_->logLimit;
}

void SimKeyboard::setStallWrites(bool stall) {
    std::lock_guard lock(core_->mutex);
    core_->stallWrites = stall;
    // Wakes stalled writes so they re-check the flag.
    core_->changed.notify_all();
}

void SimKeyboard::setRefuseFeatures(bool refuse) {
    std::lock_guard lock(core_->mutex);
    core_->refuseFeatures = refuse;
}

void SimKeyboard::setEcho(std::ostream* out) {
    std::lock_guard lock(core_->mutex);
    core_->echo = out;
}

void SimKeyboard::setObserver(Observer observer) {
    std::lock_guard lock(core_->mutex);
    core_->observer = std::move(observer);
}

void SimKeyboard::setReportDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(core_->mutex);
    core_->reportDelay = delay;
}

int SimKeyboard::maxConcurrentReports() const {
    std::lock_guard lock(core_->mutex);
    return core_->maxInFlight;
}

void SimKeyboard::setRestoreDelays(std::chrono::milliseconds unplugAfter,
                                   std::chrono::milliseconds replugAfter) {
    std::lock_guard lock(core_->mutex);
    core_->unplugAfter = unplugAfter;
    core_->replugAfter = replugAfter;
}

bool SimKeyboard::waitForRestore(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(core_->mutex);
    // True at once when no restore is pending.
    return core_->changed.wait_for(lock, timeout, [&] { return !core_->restorePending; });
}

int SimKeyboard::restoreCount() const {
    std::lock_guard lock(core_->mutex);
    return core_->restores;
}

void SimKeyboard::restoreLoop() {
    std::unique_lock lock(core_->mutex);
    for (;;) {
        core_->changed.wait(lock, [&] { return core_->stopping || core_->restoreRequested; });
        if (core_->stopping)
            return;
        core_->restoreRequested = false;
        // Both delays are read at the start of the cycle, so changes made during it apply to the
        // next one.
        auto replugAfter = core_->replugAfter;
        // Each wait ends early when stopping is set, and the thread returns without replugging.
        if (core_->changed.wait_for(lock, core_->unplugAfter, [&] { return core_->stopping; }))
            return;
        // Unlocked because unplug and plug take plugMutex_ and the core mutex themselves.
        lock.unlock();
        unplug();
        lock.lock();
        if (core_->changed.wait_for(lock, replugAfter, [&] { return core_->stopping; }))
            return;
        lock.unlock();
        plug();
        lock.lock();
        // A restore that arrived meanwhile keeps the cycle pending.
        core_->restorePending = core_->restoreRequested;
        core_->changed.notify_all();
    }
}

} // namespace keylume::sim
