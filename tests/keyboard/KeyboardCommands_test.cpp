/*
 * Tests the send functions that carry profile values through an HidDevice to the simulated
 * keyboard. Light commands go through a CommandPacer and leave at least 100 ms after the previous
 * one. The version request and the factory restore skip the pacer. No-effect selections send
 * nothing. A start-up resend must take one whole record while another thread edits it. Each test
 * loads both profiles from an empty folder of its own, so the factory values apply, and opens the
 * command interface with a cleared log.
 */
#include "keyboard/KeyboardCommands.h"

#include "config/DeviceConfig.h"
#include "keyboard/LightingProfile.h"
#include "keyboard/SideLightProfile.h"
#include "platform/sim/SimKeyboard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

using namespace keylume;
using namespace std::chrono_literals;
using Kind = sim::SimKeyboard::ReportKind;

namespace {

DeviceConfig keyboardConfig() {
    DeviceConfig c;
    c.vendorId = 0x1209;
    c.productId = 0x0001;
    c.interfaceNumber = 1;
    c.collectionNumber = 2;
    return c;
}

class KeyboardCommandsTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep concurrent runs and separate tests from sharing
        // profile files.
        folder = std::filesystem::temp_directory_path() /
                 ("keylume-cmd-" + std::to_string(::getpid()) + "-" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        lighting.load(folder / LightingProfile::kFileName); // no file: factory values, selected 20
        side.load(folder / SideLightProfile::kFileName);
        ASSERT_TRUE(channel.Open(keyboard.commandPath(), platform::kReadWriteShared));
        // Clearing here leaves only the test's own reports in the log.
        keyboard.clearReports();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Returns the logged reports of one kind in log order, so the tests can index them and compare
    // their times.
    std::vector<sim::SimKeyboard::LoggedReport> sent(Kind kind) const {
        std::vector<sim::SimKeyboard::LoggedReport> out;
        for (const auto& r : keyboard.reports())
            if (r.kind == kind)
                out.push_back(r);
        return out;
    }

    std::filesystem::path folder;
    DeviceConfig config = keyboardConfig();
    sim::SimHidBackend backend;
    sim::SimDeviceNotifier notifier;
    // The keyboard is declared after the backend and notifier it is built with, and the channel
    // after the backend.
    sim::SimKeyboard keyboard{backend, notifier, config};
    HidDevice channel{backend};
    CommandPacer pacer;
    LightingProfile lighting;
    SideLightProfile side;
};

} // namespace

TEST_F(KeyboardCommandsTest, FirmwareVersionFromTheKeyboard) {
    keyboard.setFirmwareVersion(1, 2);
    // Version 1.2 reads as 1 * 256 + 2 = 258. Once the channel is closed, no answer is read and
    // the result is empty.
    EXPECT_EQ(readFirmwareVersion(channel), 258);
    keyboard.setFirmwareVersion(0xFF, 0xFF);
    EXPECT_EQ(readFirmwareVersion(channel), 65535);
    channel.Close();
    EXPECT_EQ(readFirmwareVersion(channel), std::nullopt);
}

TEST_F(KeyboardCommandsTest, LightingCommandsAreAtLeast100msApart) {
    lighting.setRecord(19, {3, 1, 0, 1});
    // Record 19 with brightness 3, speed 1, direction 0, selection 1 gives the plain form 13 03 01
    // 00 00.
    sendMainLight(channel, pacer, lighting, 19);
    std::this_thread::sleep_for(30ms);
    // Only 30 ms have passed, so the pacer holds this command until 100 ms after the first.
    sendSideLight(channel, pacer, side, 4); // factory level 7
    auto reports = sent(Kind::SetFeature);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].bytes, (HidReport{0x07, 0xFF, 0xFF, 0x13, 0x03, 0x01, 0x00, 0x00}));
    EXPECT_EQ(reports[1].bytes, (HidReport{0x07, 0xFF, 0xFF, 0x20, 0x00, 0x00, 0x74, 0x00}));
    EXPECT_GE(reports[1].time - reports[0].time, 100ms);

    // Issued 250 ms after the last one: no wait (the margin is the whole pacing gap).
    std::this_thread::sleep_for(250ms);
    auto issued = sim::SimKeyboard::Clock::now();
    sendMainLight(channel, pacer, lighting, 19);
    reports = sent(Kind::SetFeature);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_LT(reports[2].time - issued, 100ms);
}

TEST_F(KeyboardCommandsTest, FirstCommandAfterOpenWaitsOutTheOpen) {
    // Stamping the pacer makes the first command wait 100 ms from this moment.
    pacer.markSent(); // what the window does when it opens the keyboard
    auto opened = pacer.lastCommandTime();
    sendMainLight(channel, pacer, lighting, 0);
    auto reports = sent(Kind::SetFeature);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_GE(reports[0].time - opened, 100ms);
}

// After a paced light, the version request and the restore go out without waiting and leave the
// pacer's time unchanged.
TEST_F(KeyboardCommandsTest, VersionAndRestoreAreNotPaced) {
    sendMainLight(channel, pacer, lighting, 3);
    auto last = pacer.lastCommandTime();
    keyboard.setRestoreDelays(10s, 10s); // keep the keyboard plugged during the test
    readFirmwareVersion(channel);
    // The restore is a Write of the 8-byte command and returns the number of bytes written.
    EXPECT_EQ(sendFactoryRestore(channel), 8u);
    EXPECT_EQ(pacer.lastCommandTime(), last);

    auto features = sent(Kind::SetFeature);
    ASSERT_EQ(features.size(), 2u); // the light, then the version request
    EXPECT_LT(features[1].time - features[0].time, 100ms);
    auto outputs = sent(Kind::Output);
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].bytes, (HidReport{0x07, 0xF0, 0xAA, 0, 0, 0, 0, 0}));
}

// The fixture's factory profile selects 20 (kNoEffect), so -1, meaning the selection, has no
// effect to send. Index 20 for the main light, 12 for the side light and -2 also send nothing. The
// pacer keeps its zero time point.
TEST_F(KeyboardCommandsTest, NothingIsSentForNoEffect) {
    ASSERT_EQ(lighting.selected(), LightingProfile::kNoEffect);
    sendMainLight(channel, pacer, lighting, 20);
    sendMainLight(channel, pacer, lighting, -1);
    sendMainLightAtStartUp(channel, lighting, -1);
    sendSideLight(channel, pacer, side, 12);
    sendSideLight(channel, pacer, side, -2);
    EXPECT_TRUE(keyboard.reports().empty());
    EXPECT_EQ(pacer.lastCommandTime(), CommandPacer::Clock::time_point{});

    // Once 7 is selected, -1 resolves to it. Selection 3 gives 02 00 in the plain form and 01 03
    // in the start-up form.
    lighting.select(7);
    lighting.setRecord(7, {2, 1, 1, 3});
    sendMainLight(channel, pacer, lighting, -1);
    sendMainLightAtStartUp(channel, lighting, -1);
    auto reports = sent(Kind::SetFeature);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].bytes, (HidReport{0x07, 0xFF, 0xFF, 0x07, 0x02, 0x01, 0x02, 0x00}));
    EXPECT_EQ(reports[1].bytes, (HidReport{0x07, 0xFF, 0xFF, 0x07, 0x02, 0x01, 0x01, 0x03}));
}

// The resend runs on the task thread while the window edits the same record: every command must
// carry one whole record, old or new, never a mix.
TEST_F(KeyboardCommandsTest, StartUpResendCarriesOneConsistentRecord) {
    // Record 5 starts at the factory values, which appear as 05 00 00 00 in bytes 4 to 7. The main
    // thread then alternates two other records until the task ends.
    lighting.select(5);
    std::atomic<bool> done{false};
    // The start-up send takes no pacer, so the 300 sends run without waiting.
    std::thread task([&] {
        for (int i = 0; i < 300; ++i)
            sendMainLightAtStartUp(channel, lighting, -1);
        done = true;
    });
    for (uint8_t v = 0; !done; v ^= 1)
        lighting.setRecord(5, v ? EffectRecord{1, 1, 1, 1} : EffectRecord{2, 2, 0, 2});
    task.join();
    auto reports = sent(Kind::SetFeature);
    ASSERT_EQ(reports.size(), 300u);
    for (const auto& r : reports) {
        // In the start-up form, bytes 4 to 7 are brightness, speed, direction and selection. Each
        // report must match one record completely.
        bool oldRecord = r.bytes[4] == 1 && r.bytes[5] == 1 && r.bytes[6] == 1 && r.bytes[7] == 1;
        bool newRecord = r.bytes[4] == 2 && r.bytes[5] == 2 && r.bytes[6] == 0 && r.bytes[7] == 2;
        bool factory = r.bytes[4] == 5 && r.bytes[5] == 0 && r.bytes[6] == 0 && r.bytes[7] == 0;
        EXPECT_TRUE(oldRecord || newRecord || factory);
    }
}
