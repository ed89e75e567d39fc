/*
 * Drives HidDevice against the simulated backend. SimKeyboard registers its three interfaces with
 * SimHidBackend and the notifier and logs every report that reaches it, so each test can open a
 * channel by filter or by path and then inspect what the keyboard saw. The tests cover feature
 * round trips, refusal on the keyboard's non-command interfaces, what failed opens do to an open
 * channel, serialization of concurrent reports, the write timeout, replugging under a new path,
 * closing mid-report and Write's trace output.
 */
#include "hid/HidDevice.h"

#include "config/DeviceConfig.h"
#include "platform/sim/SimKeyboard.h"

#include <gtest/gtest.h>

#include <thread>

using namespace keylume;
using namespace std::chrono_literals;
using Kind = sim::SimKeyboard::ReportKind;

namespace {

// Uses the same vendor, product, interface and collection as commandInterface(), so opening by
// that filter lands on the keyboard's command collection.
DeviceConfig keyboardConfig() {
    DeviceConfig config;
    config.vendorId = 0x1209;
    config.productId = 0x0001;
    config.interfaceNumber = 1;
    config.collectionNumber = 2;
    return config;
}

// Fields are vendor, product list, interface number and collection number.
HidInterfaceFilter commandInterface() {
    return {0x1209, {0x0001}, 1, 2};
}

// Every report starts with 0x07. Bytes not listed are zero, as the full eight-byte comparison
// after the version request shows.
constexpr HidReport kVersionRequest{0x07, 0xF1};
constexpr HidReport kMainLight{0x07, 0xFF, 0xFF, 0x13, 0x03, 0x01, 0x00, 0x00};
constexpr HidReport kRestore{0x07, 0xF0, 0xAA};

class HidDeviceTest : public ::testing::Test {
protected:
    sim::SimHidBackend backend;
    sim::SimDeviceNotifier notifier;
    // Members initialise in declaration order, so backend and notifier must stay above the
    // keyboard and device that take references to them.
    sim::SimKeyboard keyboard{backend, notifier, keyboardConfig()};
    HidDevice device{backend};
};

} // namespace

TEST_F(HidDeviceTest, OpenByIdsReachesTheCommandInterface) {
    keyboard.setFirmwareVersion(1, 2);
    uint16_t version = 0;
    ASSERT_TRUE(device.Open(commandInterface(), platform::kReadWriteShared, &version));
    EXPECT_TRUE(device.isOpen());
    // setFirmwareVersion(1, 2) comes back as 0x0102, with the major number in the high byte and
    // the minor in the low.
    EXPECT_EQ(version, 0x0102);
    EXPECT_EQ(device.caps().outputReportLength, 8);

    HidReport report = kVersionRequest;
    ASSERT_TRUE(device.SetFeature(report));
    // The request goes out as a set-feature, and the answer is read back into the same buffer with
    // the version in bytes 1 and 2.
    ASSERT_TRUE(device.GetFeature(report));
    EXPECT_EQ(report, (HidReport{0x07, 1, 2, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(device.SetFeature(kMainLight));
    EXPECT_EQ(keyboard.mainLight(), kMainLight);
    // Write reports 8 bytes, the output report length from caps, even though only two were given.
    EXPECT_EQ(device.Write(HidReport{0x07, 0x01}), 8u);
}

TEST_F(HidDeviceTest, OtherInterfacesOfTheKeyboardDoNotAnswerCommands) {
    auto paths = keyboard.interfacePaths();
    ASSERT_EQ(paths.size(), 3u);
    for (const auto& path : paths) {
        // Only the command path answers; the other two interfaces must refuse every call and log
        // nothing.
        if (path == keyboard.commandPath())
            continue;
        ASSERT_TRUE(device.Open(path, platform::kReadWriteShared)) << path;
        HidReport report = kVersionRequest;
        EXPECT_FALSE(device.SetFeature(report)) << path;
        EXPECT_FALSE(device.GetFeature(report)) << path;
        EXPECT_EQ(device.Write(kRestore), 0u) << path;
    }
    EXPECT_TRUE(keyboard.reports().empty());
}

TEST_F(HidDeviceTest, FailedOpensLeaveTheChannelAsTheyShould) {
    ASSERT_TRUE(device.Open(commandInterface(), platform::kReadWriteShared));

    // No matching interface: the open channel is untouched.
    EXPECT_FALSE(
        device.Open(HidInterfaceFilter{0x1209, {0x0001}, 3, -1}, platform::kReadWriteShared));
    // Vendor 0 with no product searches nothing, so this fails as well and leaves the open channel
    // alone.
    EXPECT_FALSE(device.Open(HidInterfaceFilter{0, {}, -1, -1}, platform::kReadWriteShared));
    EXPECT_TRUE(device.isOpen());
    EXPECT_TRUE(device.SetFeature(kMainLight));

    // A path that does not open: the old channel is closed all the same.
    EXPECT_FALSE(
        device.Open(R"(\\?\hid#vid_1209&pid_0001&mi_05#nothing)", platform::kReadWriteShared));
    // Opening a path that fails closes the previous channel first, so every call after it fails.
    EXPECT_FALSE(device.isOpen());
    HidReport report = kVersionRequest;
    EXPECT_FALSE(device.SetFeature(report));
    EXPECT_FALSE(device.GetFeature(report));
    EXPECT_EQ(device.Write(kRestore), 0u);

    EXPECT_FALSE(device.Open("", platform::kReadWriteShared));
    device.Close();
    EXPECT_FALSE(device.isOpen());
}

TEST_F(HidDeviceTest, FeatureReportsMoveAllEightBytes) {
    ASSERT_TRUE(device.Open(keyboard.commandPath(), platform::kReadWriteShared));
    // Every byte, trailing zeros and the last one included, reaches the keyboard and comes back.
    const HidReport full{0x07, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};
    ASSERT_TRUE(device.SetFeature(full));
    // Only the report id is set; GetFeature fills the other seven bytes from the keyboard.
    HidReport back{0x07};
    ASSERT_TRUE(device.GetFeature(back));
    EXPECT_EQ(back, full);
    auto log = keyboard.reports();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].kind, Kind::SetFeature);
    EXPECT_EQ(log[0].bytes, full);
    EXPECT_EQ(log[1].kind, Kind::GetFeature);
}

TEST_F(HidDeviceTest, ConcurrentFeatureReportsAreServedOneAfterTheOther) {
    ASSERT_TRUE(device.Open(commandInterface(), platform::kReadWriteShared));
    keyboard.setReportDelay(5ms);
    HidDevice second(backend); // a second channel of the program shares the locks
    ASSERT_TRUE(second.Open(keyboard.commandPath(), platform::kReadWriteShared));
    auto send = [](HidDevice& channel, uint8_t effect) {
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(channel.SetFeature(HidReport{0x07, 0xFF, 0xFF, effect}));
    };
    std::thread a(send, std::ref(device), 1);
    // Two threads share one channel and a third uses the second channel, so contention both within
    // one channel and across channels is exercised.
    std::thread b(send, std::ref(device), 2);
    std::thread c(send, std::ref(second), 3);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(keyboard.reports().size(), 30u);
    // 30 reports is 3 threads times 10. A peak of one in flight shows that no two reports ever
    // overlapped.
    EXPECT_EQ(keyboard.maxConcurrentReports(), 1);
}

TEST_F(HidDeviceTest, StalledWriteTimesOutAndTheNextWriteWorks) {
    ASSERT_TRUE(device.Open(commandInterface(), platform::kReadWriteShared));
    keyboard.setStallWrites(true);
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(device.Write(HidReport{0x07, 0x01}), 0u);
    auto waited = std::chrono::steady_clock::now() - started;
    // The lower bound is three seconds because the write waits out its 3000 ms timeout, the figure
    // the trace test finds in Write's output.
    EXPECT_GE(waited, 3000ms);
    EXPECT_LT(waited, 10000ms);
    EXPECT_TRUE(keyboard.reports().empty());

    keyboard.setStallWrites(false);
    EXPECT_EQ(device.Write(HidReport{0x07, 0x02}), 8u);
    auto log = keyboard.reports();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, Kind::Output);
    EXPECT_EQ(log[0].bytes[1], 0x02);
}

TEST_F(HidDeviceTest, UnpluggedKeyboardFailsAndReopensOnItsNewPath) {
    ASSERT_TRUE(device.Open(commandInterface(), platform::kReadWriteShared));
    auto oldPath = keyboard.commandPath();
    keyboard.unplug();
    EXPECT_FALSE(device.SetFeature(kMainLight));
    EXPECT_EQ(device.Write(kRestore), 0u);
    // With the keyboard gone, no listed interface matches the filter, so opening by ids fails too.
    EXPECT_FALSE(device.Open(commandInterface(), platform::kReadWriteShared));

    keyboard.plug();
    EXPECT_NE(keyboard.commandPath(), oldPath);
    // The old path is not reused after replugging and no longer opens.
    EXPECT_FALSE(device.Open(oldPath, platform::kReadWriteShared));
    ASSERT_TRUE(device.Open(keyboard.commandPath(), platform::kReadWriteShared));
    EXPECT_TRUE(device.SetFeature(kMainLight));
}

TEST_F(HidDeviceTest, CloseDuringAFeatureReportLetsItFinish) {
    ASSERT_TRUE(device.Open(commandInterface(), platform::kReadWriteShared));
    keyboard.setReportDelay(50ms);
    std::thread sender([&] { device.SetFeature(kMainLight); });
    // The 10 ms pause lets the 50 ms feature report start before Close runs. The test asks only
    // that the sender returns and the channel ends up closed.
    std::this_thread::sleep_for(10ms);
    device.Close();
    sender.join();
    EXPECT_FALSE(device.isOpen());
}

TEST_F(HidDeviceTest, WriteTraceLines) {
    ASSERT_TRUE(device.Open(commandInterface(), platform::kReadWriteShared));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(device.Write(HidReport{0x07, 0x01}), 8u);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("写(异步)USB设备 handle="), std::string::npos) << out;
    // The handle line carries the same length of 8 and the 3000 ms timeout that bounds the
    // stalled-write test.
    EXPECT_NE(out.find(", len=8, timeout=3000\n"), std::string::npos) << out;
    EXPECT_NE(out.find("正在写入... 8\n"), std::string::npos) << out;
    EXPECT_NE(out.find("已写长度为 8\n"), std::string::npos) << out;
}
