/*
 * Tests CommandSender against a simulated keyboard. The fixture loads a device config, builds a
 * SimKeyboard on a simulated HID backend and opens a channel to it. Senders then queue lights,
 * version requests and factory restores on that channel. Results come back through a handler and
 * are gathered under a mutex. The keyboard's report log shows what was written, in what order and
 * how far apart, measured against CommandPacer::kGap.
 */
#include "app/CommandSender.h"
#include "app/KeyboardAccess.h"
#include "config/DeviceConfig.h"
#include "hid/HidDevice.h"
#include "keyboard/CommandReport.h"
#include "platform/sim/SimKeyboard.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using namespace keylume;
using namespace std::chrono_literals;
using Kind = CommandSender::Kind;
using sim::SimKeyboard;

namespace {

// An open channel to the simulated keyboard, and the results the sender hands back.
class CommandSenderTest : public ::testing::Test {
protected:
    CommandSenderTest() {
        config.loadFromBuffer(R"(<usb vid="1209" pid="0001" interface="01" subdevice="02"/>)");
        keyboard = std::make_unique<SimKeyboard>(backend, notices, config);
        keyboard->setRestoreDelays(10s, 10s); // the keyboard stays while the test runs
        EXPECT_TRUE(openKeyboard(channel, config));
    }

    // Each result is appended when the handler is called. The lock keeps takeResults from copying
    // the vector while it grows.
    CommandSender::ResultHandler recorder() {
        return [this](const CommandSender::Result& r) {
            std::lock_guard lock(mutex);
            results.push_back(r);
        };
    }
    std::vector<CommandSender::Result> takeResults() {
        std::lock_guard lock(mutex);
        return results;
    }
    // The light and restore reports the keyboard took, in order (version requests left out).
    std::vector<SimKeyboard::LoggedReport> commandsTaken() const {
        std::vector<SimKeyboard::LoggedReport> taken;
        for (const auto& r : keyboard->reports())
            if (r.kind != SimKeyboard::ReportKind::GetFeature && r.bytes[1] != 0xF1)
                taken.push_back(r);
        return taken;
    }

    DeviceConfig config;
    sim::SimHidBackend backend;
    sim::SimDeviceNotifier notices;
    std::unique_ptr<SimKeyboard> keyboard;
    HidDevice channel{backend};
    std::mutex mutex;
    std::vector<CommandSender::Result> results;
};

// The brightness goes in the first of the four values and the other three are zero, so two lights
// differ only by effect and brightness.
CommandReport mainLight(uint8_t effect, uint8_t brightness) {
    return mainLightCommand(effect, {brightness, 0, 0, 0});
}

} // namespace

// A waiting main light is replaced by the next one, so fifty quick calls reach the keyboard as a
// few commands. Every call is counted either as sent or as superseded, so the two counts always
// add up to 50.
TEST_F(CommandSenderTest, BurstOfMainLightsEndsInTheLastStateWithFewCommands) {
    CommandSender sender(channel, recorder());
    sender.restartPacing();
    CommandReport last{};
    for (int i = 0; i < 50; ++i)
        sender.sendMainLight(last = mainLight(static_cast<uint8_t>(i % 20), i % 6));
    const auto lastGiven = SimKeyboard::Clock::now();
    ASSERT_TRUE(sender.waitUntilIdle(10s));

    EXPECT_EQ(keyboard->mainLight(), last);
    const auto taken = commandsTaken();
    ASSERT_FALSE(taken.empty());
    EXPECT_LE(taken.size(), 3u) << "the waiting command is replaced, not queued behind";
    EXPECT_EQ(sender.sentCount() + sender.supersededCount(), 50u);
    for (size_t i = 1; i < taken.size(); ++i)
        EXPECT_GE(taken[i].time - taken[i - 1].time, CommandPacer::kGap);
    // About one gap after the last command; the bound only tells a replacing sender from one
    // that works through all fifty at 100 ms each.
    EXPECT_LT(taken.back().time - lastGiven, 1s);
}

TEST_F(CommandSenderTest, LightsSupersedeOnlyTheirOwnKindAndOrderIsKept) {
    CommandSender sender(channel, recorder());
    sender.restartPacing(); // the first light waits 100 ms: everything below is given before
    const CommandReport mainA = mainLight(1, 1), mainB = mainLight(2, 2), mainC = mainLight(3, 3);
    const CommandReport side1 = sideLightCommand(1, 4), side2 = sideLightCommand(2, 5);
    sender.sendMainLight(mainA);
    sender.sendSideLight(side1);
    sender.requestVersion();
    sender.sendMainLight(mainB);
    sender.sendSideLight(side2);
    sender.sendFactoryRestore();
    sender.requestVersion();
    sender.sendMainLight(mainC);
    ASSERT_TRUE(sender.waitUntilIdle(10s));

    // The order given, less the superseded lights (mainA, side1, mainB).
    const auto got = takeResults();
    std::vector<Kind> kinds;
    for (const auto& r : got)
        kinds.push_back(r.kind);
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::VersionRequest, Kind::SideLight, Kind::FactoryRestore,
                                        Kind::VersionRequest, Kind::MainLight}));
    ASSERT_EQ(got.size(), 5u);
    // The first result is the version request, which carries the version the simulated keyboard
    // answered.
    EXPECT_EQ(got[0].version, 0x0100);
    EXPECT_EQ(got[1].report, side2);
    // The restore result reports the full 8-byte report written.
    EXPECT_EQ(got[2].bytesWritten, 8u);
    EXPECT_EQ(got[4].report, mainC);
    for (const auto& r : got)
        EXPECT_TRUE(r.delivered);

    const auto taken = commandsTaken();
    // The keyboard takes three commands (side2, the restore as an Output report, then mainC),
    // because the version requests are filtered out by commandsTaken.
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].bytes, side2);
    EXPECT_EQ(taken[1].kind, SimKeyboard::ReportKind::Output);
    EXPECT_EQ(taken[2].bytes, mainC);
    EXPECT_GE(taken[2].time - taken[0].time, CommandPacer::kGap) << "lights stay paced";
    EXPECT_EQ(sender.supersededCount(), 3u);
}

// restartPacing makes the first light wait one gap, but a version request is not held back. So the
// log holds the version exchange first and the side light at least kGap after the opening.
TEST_F(CommandSenderTest, FirstLightWaitsForTheOpeningAndVersionsDoNot) {
    CommandSender sender(channel, recorder());
    const auto opened = SimKeyboard::Clock::now();
    sender.restartPacing();
    sender.requestVersion();
    sender.sendSideLight(sideLightCommand(4, 7));
    ASSERT_TRUE(sender.waitUntilIdle(10s));
    const auto reports = keyboard->reports();
    ASSERT_EQ(reports.size(), 3u); // version set, version answer, side light
    EXPECT_EQ(reports[2].bytes, (HidReport{0x07, 0xFF, 0xFF, 0x20, 0x00, 0x00, 0x74, 0x00}));
    EXPECT_GE(reports[2].time - opened, CommandPacer::kGap);
}

// stop(true) sends the waiting main light before the sender stops, and a later send is dropped. A
// sender that is destroyed without a stop never writes its waiting light.
TEST_F(CommandSenderTest, StopSendsWhatWaitsOnlyWhenAsked) {
    {
        CommandSender sender(channel, recorder());
        sender.restartPacing();
        sender.sendMainLight(mainLight(7, 1));
        sender.stop(true);
        sender.sendMainLight(mainLight(8, 1)); // after the stop: ignored
    }
    EXPECT_EQ(keyboard->mainLight(), mainLight(7, 1));
    // Clearing the log lets the second block see only its own reports.
    keyboard->clearReports();
    {
        CommandSender sender(channel, recorder());
        sender.restartPacing();
        sender.sendMainLight(mainLight(9, 1));
        // Destruction drops it: no wait for its turn.
    }
    EXPECT_TRUE(keyboard->reports().empty());
}

// With the channel closed, every request still gets a result. Each result is marked undelivered,
// with no version and zero bytes written.
TEST_F(CommandSenderTest, ClosedChannelReportsUndelivered) {
    channel.Close();
    CommandSender sender(channel, recorder());
    sender.requestVersion();
    sender.sendFactoryRestore();
    sender.sendMainLight(mainLight(1, 1));
    ASSERT_TRUE(sender.waitUntilIdle(10s));
    const auto got = takeResults();
    ASSERT_EQ(got.size(), 3u);
    for (const auto& r : got)
        EXPECT_FALSE(r.delivered);
    EXPECT_FALSE(got[0].version.has_value());
    EXPECT_EQ(got[1].bytesWritten, 0u);
}
