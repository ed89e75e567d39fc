/*
 * Tests the simulated keyboard as the rest of the program sees it, through a simulated HID backend
 * and a device notifier. The keyboard registers its interfaces with the backend. An HidDevice
 * opened on that backend then sends feature and output reports that reach the keyboard. The
 * keyboard stores lights, answers version requests and keeps a bounded, time-stamped log. The
 * tests also check echo text, observer callbacks and a factory restore that unplugs and replugs
 * the device with removal and arrival notices.
 */
#include "platform/sim/SimKeyboard.h"

#include "config/DeviceConfig.h"
#include "hid/DeviceNotices.h"
#include "hid/HidDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using namespace keylume;
using namespace std::chrono_literals;
using Kind = platform::DeviceNotice::Kind;

namespace {

// The defaults, interface 1 and collection 2, are the command interface that OpenKeyboard and most
// tests open.
DeviceConfig keyboardConfig(int32_t mi = 1, int32_t col = 2) {
    DeviceConfig config;
    config.vendorId = 0x1209;
    config.productId = 0x0001;
    config.interfaceNumber = mi;
    config.collectionNumber = col;
    return config;
}

// The simulated keyboard with a handle on its command interface.
struct OpenKeyboard {
    sim::SimHidBackend backend;
    sim::SimDeviceNotifier notifier;
    // Members are built in declaration order, so backend and notifier exist before the keyboard
    // that takes them, and the backend exists before the device.
    sim::SimKeyboard keyboard{backend, notifier, keyboardConfig()};
    HidDevice device{backend};
    bool open() { return device.Open(keyboard.commandPath(), platform::kReadWriteShared); }
};

} // namespace

// Each case gives the entries that the backend must list, in order: interface 0 with no collection
// (-1), then interface 1, either per collection or as one entry when the configured collection is
// -1.
TEST(SimKeyboard, PresentsItsInterfacesInTheSystemsPathForm) {
    struct Case {
        int32_t mi, col;
        std::vector<DevicePathFields> fields; // in enumeration order
    } cases[] = {
        {1, 2, {{0x1209, 0x0001, 0, -1}, {0x1209, 0x0001, 1, 1}, {0x1209, 0x0001, 1, 2}}},
        {1, 1, {{0x1209, 0x0001, 0, -1}, {0x1209, 0x0001, 1, 1}, {0x1209, 0x0001, 1, 2}}},
        {0, -1, {{0x1209, 0x0001, 0, -1}, {0x1209, 0x0001, 1, -1}}},
    };
    for (const auto& c : cases) {
        sim::SimHidBackend backend;
        sim::SimDeviceNotifier notifier;
        sim::SimKeyboard keyboard(backend, notifier, keyboardConfig(c.mi, c.col));
        // Entries are compared index by index, so their order is part of what is tested.
        auto entries = backend.enumerate();
        ASSERT_EQ(entries.size(), c.fields.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(parseDevicePath(entries[i].path), c.fields[i]) << entries[i].path;
            EXPECT_EQ(entries[i].interfaceNumber, c.fields[i].interfaceNumber);
            EXPECT_EQ(entries[i].collectionNumber, c.fields[i].collectionNumber);
        }
        EXPECT_EQ(parseDevicePath(keyboard.commandPath()),
                  (DevicePathFields{0x1209, 0x0001, c.mi, c.col}));
        // Open by the configured ids reaches the command interface, the one that answers.
        HidDevice device(backend);
        // The filter carries the vendor, the accepted products, the interface and the collection.
        // Only the command interface answers the version request, so a successful SetFeature shows
        // that Open picked it among the listed entries.
        ASSERT_TRUE(device.Open(HidInterfaceFilter{0x1209, {0x0001}, c.mi, c.col},
                                platform::kReadWriteShared));
        EXPECT_TRUE(device.SetFeature(HidReport{0x07, 0xF1}));
    }
}

TEST(SimKeyboard, StoresLightsAndAnswersTheVersion) {
    OpenKeyboard fixture;
    ASSERT_TRUE(fixture.open());
    // The structured binding names references to the fixture's members in declaration order.
    auto& [backend, notifier, keyboard, device] = fixture;

    HidReport version{0x07, 0xF1};
    ASSERT_TRUE(device.SetFeature(version));
    // GetFeature overwrites the report with the answer: the id followed by major and minor.
    ASSERT_TRUE(device.GetFeature(version));
    EXPECT_EQ(version, (HidReport{0x07, 0x01, 0x00})) << "default version 1.0";

    // Byte 3 tells the lights apart: 0x20 is stored as the side light and any other effect value
    // as the main light.
    const HidReport main{0x07, 0xFF, 0xFF, 0x13, 0x03, 0x01, 0x02, 0x00};
    const HidReport side{0x07, 0xFF, 0xFF, 0x20, 0x00, 0x00, 0x35, 0x00};
    EXPECT_TRUE(device.SetFeature(main));
    EXPECT_TRUE(device.SetFeature(side));
    EXPECT_EQ(keyboard.mainLight(), main);
    EXPECT_EQ(keyboard.sideLight(), side);

    // Other report ids are not the keyboard's.
    HidReport other{0x06, 0xF1};
    // Reports whose id is not 0x07 are refused. A refused Write reports 0 bytes written.
    EXPECT_FALSE(device.SetFeature(other));
    EXPECT_FALSE(device.GetFeature(other));
    EXPECT_EQ(device.Write(HidReport{0x05}), 0u);

    // Four entries remain: the version SetFeature and GetFeature, then the two lights. The refused
    // reports are not logged.
    auto log = keyboard.reports();
    ASSERT_EQ(log.size(), 4u);
    for (size_t i = 1; i < log.size(); ++i)
        EXPECT_LE(log[i - 1].time, log[i].time);
}

// A long session (a slider dragged for minutes) sends reports without end: the log keeps only
// the latest ones, in order, and a lower limit drops the oldest at once.
TEST(SimKeyboard, LogKeepsTheLatestReportsOnly) {
    OpenKeyboard fixture;
    ASSERT_TRUE(fixture.open());
    auto& [backend, notifier, keyboard, device] = fixture;
    // Bytes 4 and 5 carry n as a 16-bit big-endian number, so the numbers stay distinct while
    // limit + 1000 stays below 65536.
    const auto numbered = [](size_t n) {
        return HidReport{0x07, 0xFF, 0xFF, 0x13, uint8_t(n >> 8), uint8_t(n), 0x00, 0x00};
    };
    const auto numberOf = [](const HidReport& r) { return size_t(r[4]) << 8 | r[5]; };

    const size_t limit = sim::SimKeyboard::kDefaultLogLimit;
    const size_t sent = limit + 1000;
    for (size_t n = 0; n < sent; ++n)
        ASSERT_TRUE(device.SetFeature(numbered(n)));
    auto log = keyboard.reports();
    // The log holds only the newest entries. Entry i carries number sent - limit + i; for a limit
    // of 1000 and 2000 sent, entry 0 would be 1000.
    ASSERT_EQ(log.size(), limit);
    for (size_t i = 0; i < log.size(); ++i)
        ASSERT_EQ(numberOf(log[i].bytes), sent - limit + i) << i;

    // Lowering the limit trims the log at once to the newest three, numbers sent - 3 to sent - 1.
    keyboard.setLogLimit(3);
    log = keyboard.reports();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(numberOf(log.front().bytes), sent - 3);
    EXPECT_EQ(numberOf(log.back().bytes), sent - 1);
    // The new output report pushes out the oldest entry, so the window moves to sent - 2, sent - 1
    // and the output.
    ASSERT_TRUE(device.Write(HidReport{0x07, 0x01}));
    log = keyboard.reports();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(numberOf(log[0].bytes), sent - 2);
    EXPECT_EQ(log[2].kind, sim::SimKeyboard::ReportKind::Output);

    keyboard.setLogLimit(0); // still keeps the latest one
    EXPECT_EQ(keyboard.reports().size(), 1u);
}

// Covers the whole restore cycle: the command clears the stored light, the keyboard unplugs and
// plugs back in, and the notices drive the same close-and-reopen that the window performs.
TEST(SimKeyboard, FactoryRestoreResetsThenUnplugsAndReturnsWithNotices) {
    sim::SimHidBackend backend;
    sim::SimDeviceNotifier notifier;
    const DeviceConfig config = keyboardConfig();
    sim::SimKeyboard keyboard(backend, notifier, config);
    // Short restore delays keep the unplug and replug well within the 10 s wait below.
    keyboard.setRestoreDelays(10ms, 20ms);
    // A version other than the default shows later that the firmware version survives the restore.
    keyboard.setFirmwareVersion(1, 3);
    HidDevice device(backend);
    ASSERT_TRUE(
        device.Open(HidInterfaceFilter{0x1209, {0x0001}, 1, 2}, platform::kReadWriteShared));
    ASSERT_TRUE(device.SetFeature(HidReport{0x07, 0xFF, 0xFF, 0x02, 0x04}));

    // What the window does: close on the keyboard's removal, reopen on its arrival path.
    std::mutex mutex;
    std::vector<platform::DeviceNotice> notices;
    bool reopened = false;
    // Notices are recorded under the mutex, which the test also holds while reading them. Only the
    // keyboard's own notices close or reopen the device; the other interfaces are merely recorded.
    ASSERT_TRUE(registerDeviceNotices(&notifier, [&](const platform::DeviceNotice& notice) {
        std::lock_guard lock(mutex);
        notices.push_back(notice);
        if (!isKeyboardNotice(notice, config))
            return;
        if (notice.kind == Kind::Removal)
            device.Close();
        else
            reopened = device.Open(notice.path, platform::kReadWriteShared);
    }));

    std::ostringstream echo;
    keyboard.setEcho(&echo);
    // The three-byte restore command is padded to the full 8 bytes, as the echo line shows, and
    // Write returns that length.
    EXPECT_EQ(device.Write(HidReport{0x07, 0xF0, 0xAA}), 8u);
    EXPECT_EQ(echo.str(), "sim: output 07 f0 aa 00 00 00 00 00\n");
    keyboard.setEcho(nullptr);
    // The light set before the restore is already gone right after the command, before the replug
    // has finished.
    EXPECT_FALSE(keyboard.mainLight()) << "factory state has no stored light";
    ASSERT_TRUE(keyboard.waitForRestore(10s));
    EXPECT_EQ(keyboard.restoreCount(), 1);
    EXPECT_TRUE(keyboard.isPlugged());

    std::lock_guard lock(mutex);
    // Four removals come first: the three interfaces, then the USB device itself. Four arrivals
    // follow in reverse order.
    ASSERT_EQ(notices.size(), 8u);
    // Removal of the three interfaces then of the USB device; arrival in the reverse order.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(notices[i].kind, Kind::Removal);
    for (size_t i = 4; i < 8; ++i)
        EXPECT_EQ(notices[i].kind, Kind::Arrival);
    // The USB device's own path is not in the interface form, so parseDevicePath rejects it.
    EXPECT_FALSE(parseDevicePath(notices[3].path));
    EXPECT_FALSE(parseDevicePath(notices[4].path));
    // Only the command interface matches the configuration, once on removal and once on arrival.
    EXPECT_EQ(std::count_if(notices.begin(), notices.end(),
                            [&](const auto& n) { return isKeyboardNotice(n, config); }),
              2);
    EXPECT_TRUE(reopened);
    // The reopened handle must answer, which proves the arrival path led back to the command
    // interface.
    HidReport version{0x07, 0xF1};
    EXPECT_TRUE(device.SetFeature(version));
    EXPECT_TRUE(device.GetFeature(version));
    EXPECT_EQ(version, (HidReport{0x07, 0x01, 0x03})) << "the firmware survives the restore";
}

// Each received SetFeature and Write is echoed as its kind and its 8 bytes in lowercase hex. The
// GetFeature gives no line, since only two lines are expected.
TEST(SimKeyboard, EchoesEachReceivedReport) {
    OpenKeyboard fixture;
    ASSERT_TRUE(fixture.open());
    auto& [backend, notifier, keyboard, device] = fixture;
    std::ostringstream echo;
    keyboard.setEcho(&echo);
    HidReport report{0x07, 0xFF, 0xFF, 0x13, 0x03, 0x01};
    EXPECT_TRUE(device.SetFeature(report));
    EXPECT_TRUE(device.GetFeature(report));
    EXPECT_EQ(device.Write(HidReport{0x07, 0x01}), 8u);
    EXPECT_EQ(echo.str(), "sim: feature 07 ff ff 13 03 01 00 00\n"
                          "sim: output 07 01 00 00 00 00 00 00\n");
}

TEST(SimKeyboard, ObserverSeesReportsAndPlugsUntilReplaced) {
    OpenKeyboard fixture;
    ASSERT_TRUE(fixture.open());
    auto& [backend, notifier, keyboard, device] = fixture;
    using Kind = sim::SimKeyboard::Observation::Kind;
    using Report = sim::SimKeyboard::ReportKind;
    std::vector<std::pair<Kind, HidReport>> seen; // reports come on this thread here
    std::vector<Report> kinds;
    // The observer runs synchronously on the calling thread, so it appends to these vectors
    // without a lock.
    keyboard.setObserver([&](const sim::SimKeyboard::Observation& o) {
        seen.emplace_back(o.kind, o.report.bytes);
        kinds.push_back(o.report.kind);
    });
    HidReport light{0x07, 0xFF, 0xFF, 0x05, 0x04, 0x01};
    EXPECT_TRUE(device.SetFeature(light));
    HidReport answer{0x07};
    EXPECT_TRUE(device.GetFeature(answer));
    keyboard.unplug();
    keyboard.plug();
    // The order is the set report, the get, the unplug and the plug. For the two reports, the kind
    // tells SetFeature from GetFeature.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], std::make_pair(Kind::Report, light));
    EXPECT_EQ(kinds[0], Report::SetFeature);
    EXPECT_EQ(seen[1].first, Kind::Report);
    EXPECT_EQ(kinds[1], Report::GetFeature);
    EXPECT_EQ(seen[2].first, Kind::Unplugged);
    EXPECT_EQ(seen[3].first, Kind::Plugged);

    // An empty function removes the observer, so the unplug that follows must not reach the
    // lambda.
    keyboard.setObserver({});
    keyboard.unplug();
    EXPECT_EQ(seen.size(), 4u) << "a removed observer hears nothing more";
}
