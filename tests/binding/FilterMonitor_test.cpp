/*
 * Tests FilterMonitor over the simulated FakeFilter: how one key event passes through the
 * listeners, how the flag byte is read, which controls start, setValue and destruction send, and
 * how the single pending read survives stop, reopen, unplug and automatic reconnection. The checks
 * show that listeners are called newest first, that a listener returning non-zero keeps the event
 * from older ones, and that releases still reach listeners that saw the matching press. The
 * fixture keeps the monitor in an optional so a test can destroy it partway and then inspect the
 * controls and handles the filter recorded.
 */
#include "binding/FilterControls.h"
#include "binding/FilterMonitor.h"
#include "platform/sim/FakeFilter.h"

#include "support/Eventually.h"
#include "support/KeyEventRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

using namespace keylume;
using namespace keylume::HidUsbFilter;
using namespace std::chrono_literals;

namespace {

using Recorder = test_support::KeyEventRecorder;
using Seen = test_support::SeenKey;

// filter is declared first, so it outlives the monitor that reads from it.
class FilterMonitorTest : public ::testing::Test {
protected:
    sim::FakeFilter filter;
    // Built in place right away; tests call reset to check what destruction sends.
    std::optional<FilterMonitor> monitor{std::in_place, filter};
};

// The handle ids of the first open(): read, write, read/write.
constexpr int kFirstReadWrite = 3;

} // namespace

TEST_F(FilterMonitorTest, LastRegisteredListenerConsumesUntilRemoved) {
    // dialog, built with 1, keeps events from reaching dispatch while it is registered, as the
    // expectations below show; dispatch, built with 0, does not.
    Recorder dispatch(0), dialog(1);
    monitor->addListener(&dispatch, &Recorder::onKeyEvent);
    monitor->open();
    ASSERT_TRUE(monitor->start());

    monitor->addListener(&dialog, &Recorder::onKeyEvent);
    filter.pushEvent(0x07, 0x04, 1);
    // The press reached dialog, the newest listener, and stopped there.
    ASSERT_TRUE(dialog.waitFor(1));

    monitor->removeListener(&dialog, &Recorder::onKeyEvent);
    filter.pushEvent(0x07, 0x04, 0);
    ASSERT_TRUE(dispatch.waitFor(1));

    EXPECT_EQ(dialog.seen(), (std::vector<Seen>{{0x07, 0x04, true}}));
    EXPECT_EQ(dispatch.seen(), (std::vector<Seen>{{0x07, 0x04, false}}));
}

// A listener that saw a key go down sees it come up, even when a listener registered since (the
// binding dialog) consumes the release: whatever the press started there must end.
TEST_F(FilterMonitorTest, AConsumedReleaseStillReachesTheListenersThatSawThePress) {
    Recorder dispatch(0), dialog(1);
    monitor->addListener(&dispatch, &Recorder::onKeyEvent);
    monitor->open();
    ASSERT_TRUE(monitor->start());
    filter.pushEvent(0x07, 0x04, 1);
    ASSERT_TRUE(dispatch.waitFor(1));

    monitor->addListener(&dialog, &Recorder::onKeyEvent);
    filter.pushEvent(0x07, 0x05, 1); // pressed and released while the dialog is open
    filter.pushEvent(0x07, 0x05, 0);
    filter.pushEvent(0x07, 0x04, 0);
    filter.pushEvent(0x07, 0x04, 1); // and once more: the dialog's alone now
    filter.pushEvent(0x07, 0x04, 0);
    ASSERT_TRUE(dialog.waitFor(5));

    // The release of 0x04 reaches dialog and also dispatch, which saw the press; the later press
    // and release of 0x04 reach dialog alone.
    EXPECT_EQ(dialog.seen(), (std::vector<Seen>{{0x07, 0x05, true},
                                                {0x07, 0x05, false},
                                                {0x07, 0x04, false},
                                                {0x07, 0x04, true},
                                                {0x07, 0x04, false}}));
    EXPECT_EQ(dispatch.seen(), (std::vector<Seen>{{0x07, 0x04, true}, {0x07, 0x04, false}}));
}

TEST_F(FilterMonitorTest, NonConsumingListenersAllSeeTheEventInOrder) {
    std::vector<int> order;
    std::mutex m;
    struct Tagged {
        int tag;
        std::vector<int>* order;
        std::mutex* m;
        int on(uint8_t, uint16_t, bool) {
            std::lock_guard lock(*m);
            order->push_back(tag);
            return 0;
        }
    } first{1, &order, &m}, second{2, &order, &m};
    Recorder last;
    // Registered first, so called last; waiting on it below means the two tagged listeners have
    // already run.
    monitor->addListener(&last, &Recorder::onKeyEvent);
    monitor->addListener(&first, &Tagged::on);
    monitor->addListener(&second, &Tagged::on);
    monitor->open();
    monitor->start();
    filter.pushEvent(0x07, 0x05, 1);
    ASSERT_TRUE(last.waitFor(1));
    std::lock_guard lock(m);
    // Newest first: second (tag 2) runs before first (tag 1), and both return 0, so neither stops
    // the event.
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

// A registration is keyed by object, method and adjustment: the duplicate at first is ignored,
// while another adjustment, another method or another object each add an entry (1 then 4). With a
// null method both adjustments count as one entry (5). Removing the adjustment-8 entry gives 4;
// removing an unregistered pair changes nothing.
TEST_F(FilterMonitorTest, RegistrationMatchesObjectMethodAndAdjustment) {
    Recorder a, b;
    monitor->addListener(&a, &Recorder::onKeyEvent);
    monitor->addListener(&a, &Recorder::onKeyEvent);
    EXPECT_EQ(monitor->listenerCount(), 1u);

    monitor->addListener(&a, &Recorder::onKeyEvent, 8); // another adjustment
    monitor->addListener(&a, &Recorder::other);
    monitor->addListener(&b, &Recorder::onKeyEvent);
    EXPECT_EQ(monitor->listenerCount(), 4u);

    // Without a member function the adjustment does not matter.
    monitor->addListener<Recorder>(&a, nullptr, 1);
    monitor->addListener<Recorder>(&a, nullptr, 2);
    EXPECT_EQ(monitor->listenerCount(), 5u);

    monitor->removeListener(&a, &Recorder::onKeyEvent, 8);
    monitor->removeListener(&b, &Recorder::other); // not registered: nothing
    EXPECT_EQ(monitor->listenerCount(), 4u);
}

TEST_F(FilterMonitorTest, OnlyBitZeroOfTheFlagsMeansDown) {
    Recorder r;
    monitor->addListener(&r, &Recorder::onKeyEvent);
    monitor->open();
    // Queued before the first read: these complete at once; the last one after a wait.
    filter.pushBytes({0x04, 0x00, 0x07, 0x03});
    filter.pushBytes({0x04, 0x00, 0x07, 0x02});
    filter.pushBytes({0x23, 0x02, 0x0C, 0x01});
    filter.pushBytes({0x23, 0x02, 0x0C, 0xFE});
    monitor->start();
    // The fifth event is pushed only once the read is pending, so both paths are covered: data
    // already queued and data that completes a waiting read.
    ASSERT_TRUE(filter.waitForPendingRead(kFirstReadWrite, 5s));
    filter.pushBytes({0xE0, 0x00, 0x07, 0x81});
    ASSERT_TRUE(r.waitFor(5));
    EXPECT_EQ(r.seen(), (std::vector<Seen>{{0x07, 0x04, true},
                                           {0x07, 0x04, false},
                                           {0x0C, 0x0223, true},
                                           {0x0C, 0x0223, false},
                                           {0x07, 0xE0, true}}));
}

TEST_F(FilterMonitorTest, StartSendsBothStartControlsAndSetValueSendsFourBytes) {
    monitor->open();
    ASSERT_TRUE(monitor->start());
    // The third control carries value 0 as four zero bytes.
    monitor->setValue(0);
    auto controls = filter.controls();
    ASSERT_EQ(controls.size(), 3u);
    EXPECT_EQ(controls[0].code, 0x226008u);
    EXPECT_EQ(controls[1].code, 0x22600Cu);
    EXPECT_EQ(controls[2].code, 0x226010u);
    EXPECT_EQ(controls[2].input, (std::vector<uint8_t>{0, 0, 0, 0}));
    // All three controls go to the read/write handle of the first open.
    for (auto& c : controls)
        EXPECT_EQ(c.handle, kFirstReadWrite);
}

TEST_F(FilterMonitorTest, ControlCompletesWhileTheReadIsPending) {
    Recorder r;
    monitor->addListener(&r, &Recorder::onKeyEvent);
    monitor->open();
    monitor->start();
    ASSERT_TRUE(filter.waitForPendingRead(kFirstReadWrite, 5s));
    // A control must not wait until the pending read completes.
    EXPECT_TRUE(monitor->setValue(0));
    filter.pushEvent(0x07, 0x04, 1);
    EXPECT_TRUE(r.waitFor(1));
}

TEST_F(FilterMonitorTest, StopEndsAPendingReadPromptly) {
    Recorder r;
    monitor->addListener(&r, &Recorder::onKeyEvent);
    monitor->open();
    monitor->start();
    ASSERT_TRUE(filter.waitForPendingRead(kFirstReadWrite, 5s));
    auto before = std::chrono::steady_clock::now();
    monitor->stop();
    // Generous bound: proves the wait ends on the cancel, not on a key or a poll cycle.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    EXPECT_FALSE(monitor->isRunning());

    // A restart reads again; nothing was lost meanwhile.
    filter.pushEvent(0x07, 0x04, 1);
    // The event pushed while stopped is still delivered after the restart.
    monitor->start();
    EXPECT_TRUE(r.waitFor(1));
}

TEST_F(FilterMonitorTest, NoReadWithoutAListenerOrWhileClosed) {
    Recorder r;
    monitor->start();
    EXPECT_FALSE(filter.waitForPendingRead(0, 50ms)); // closed, no listener
    monitor->open();
    EXPECT_FALSE(filter.waitForPendingRead(0, 50ms)); // no listener
    monitor->addListener(&r, &Recorder::onKeyEvent);
    // Adding a listener alone starts the read on an open, started monitor; no second start is
    // needed.
    EXPECT_TRUE(filter.waitForPendingRead(kFirstReadWrite, 5s));
    monitor->stop();
}

TEST_F(FilterMonitorTest, ReopenEndsThePendingReadAndUsesTheNewHandle) {
    Recorder r;
    monitor->addListener(&r, &Recorder::onKeyEvent);
    monitor->open();
    monitor->start();
    ASSERT_TRUE(filter.waitForPendingRead(kFirstReadWrite, 5s));

    // Reopening cancels the read on handle 3 and makes three new handles, whose read/write one is
    // 6.
    EXPECT_TRUE(monitor->open());
    ASSERT_TRUE(filter.waitForPendingRead(6, 5s));
    filter.pushEvent(0x07, 0x04, 1);
    ASSERT_TRUE(r.waitFor(1));
    EXPECT_EQ(filter.takenBy(), std::vector<int>{6});
    // The three handles of the first open were closed, so only the new three are left.
    EXPECT_EQ(filter.liveHandles(), 3);
}

// A reconnection that comes while the monitor picks up its handle (between taking it and
// reading) must not leave it reading the old handle, which nothing would ever wake: not a key,
// not a stop.
TEST_F(FilterMonitorTest, ReopensRacingTheNextReadNeverStrandIt) {
    Recorder r;
    monitor->addListener(&r, &Recorder::onKeyEvent);
    monitor->open();
    monitor->start();
    constexpr int kReopens = 500;
    for (int i = 0; i < kReopens; ++i)
        monitor->open();
    // Each open makes three handles, so the read/write handle of the 501st open is 3 × 501 = 1503.
    const bool readsTheLatest = filter.waitForPendingRead(kFirstReadWrite * (kReopens + 1), 5s);
    if (!readsTheLatest)
        filter.unplug(); // ends the stranded read, so the test ends rather than hangs
    ASSERT_TRUE(readsTheLatest);
    filter.pushEvent(0x07, 0x04, 1);
    EXPECT_TRUE(r.waitFor(1));
}

TEST_F(FilterMonitorTest, MissingDeviceIdlesUntilItArrivesAndUnplugWaitsForReopen) {
    Recorder r;
    filter.setPresent(false);
    monitor->addListener(&r, &Recorder::onKeyEvent);
    // With the device absent, open fails, start still succeeds and leaves the monitor idle, and
    // setValue fails without sending any control.
    EXPECT_FALSE(monitor->open());
    EXPECT_TRUE(monitor->start());
    EXPECT_FALSE(monitor->setValue(0));
    EXPECT_TRUE(filter.controls().empty());

    filter.setPresent(true);
    ASSERT_TRUE(monitor->open());
    filter.pushEvent(0x07, 0x04, 1);
    ASSERT_TRUE(r.waitFor(1));

    // After an unplug, this test reopens the device itself; reading resumes with the next key.
    filter.unplug();
    filter.setPresent(true);
    ASSERT_TRUE(monitor->open());
    filter.pushEvent(0x07, 0x05, 1);
    ASSERT_TRUE(r.waitFor(2));
    EXPECT_EQ(r.seen().back(), (Seen{0x07, 0x05, true}));
}

TEST_F(FilterMonitorTest, ReleasedNoticeGoesToTheHandlerAndReadingGoesOn) {
    Recorder r;
    std::mutex m;
    std::vector<FilterMonitor::Notice> notices;
    monitor->setNoticeHandler([&](FilterMonitor::Notice n) {
        std::lock_guard lock(m);
        notices.push_back(n);
    });
    monitor->addListener(&r, &Recorder::onKeyEvent);
    ASSERT_TRUE(monitor->open());
    ASSERT_TRUE(monitor->start());
    // The Released notice goes to the handler and does not end reading: the key pushed after it is
    // still delivered.
    filter.pushReleased();
    filter.pushEvent(0x07, 0x04, 1);
    ASSERT_TRUE(r.waitFor(1));
    std::lock_guard lock(m);
    EXPECT_EQ(notices, (std::vector<FilterMonitor::Notice>{FilterMonitor::Notice::Released}));
    EXPECT_EQ(r.seen(), (std::vector<Seen>{{0x07, 0x04, true}}));
}

TEST_F(FilterMonitorTest, AFilterThatWentAwayIsConnectedAgainByItself) {
    Recorder r;
    std::atomic<int> reconnected{0};
    monitor->setNoticeHandler([&](FilterMonitor::Notice n) {
        if (n == FilterMonitor::Notice::Reconnected)
            ++reconnected;
    });
    monitor->addListener(&r, &Recorder::onKeyEvent);
    ASSERT_TRUE(monitor->open());
    ASSERT_TRUE(monitor->start());
    ASSERT_TRUE(filter.waitForPendingRead(kFirstReadWrite, 5s));

    // Gone, then back: no open() from the owner is needed.
    filter.unplug();
    filter.setPresent(true);
    // The generous bound covers the growing reconnect delays, up to 3000 ms per attempt.
    ASSERT_TRUE(test_support::eventually([&] { return reconnected.load() == 1; }, 20s));
    filter.pushEvent(0x07, 0x05, 1);
    ASSERT_TRUE(r.waitFor(1));
    EXPECT_GT(filter.takenBy().back(), kFirstReadWrite);
    // The new connection was started as the first one was.
    std::vector<uint32_t> startsOnNewHandles;
    for (const auto& c : filter.controls())
        if (c.handle > kFirstReadWrite)
            startsOnNewHandles.push_back(c.code);
    // On the new handles, the reconnection sent the two start controls again and nothing else.
    EXPECT_EQ(startsOnNewHandles,
              (std::vector<uint32_t>{IOCTL_VHIDFLT_START1, IOCTL_VHIDFLT_START2}));
}

TEST(FilterMonitorReconnect, WaitsLongerEachTimeUpToAFewSeconds) {
    std::vector<long> delays;
    for (unsigned attempt : {0u, 1u, 2u, 4u, 5u, 6u, 1000u})
        delays.push_back(long(reconnectDelay(attempt).count()));
    // Doubles from 100 ms per attempt (attempt 4 is 1600) and is capped at 3000: attempt 5 would
    // be 3200, so it gets 3000, as does any later attempt.
    EXPECT_EQ(delays, (std::vector<long>{100, 200, 400, 1600, 3000, 3000, 3000}));
}

TEST_F(FilterMonitorTest, DestructionWithTheDeviceClosedSendsNothing) {
    Recorder r;
    filter.setPresent(false);
    monitor->addListener(&r, &Recorder::onKeyEvent);
    monitor->open();
    monitor->start();
    monitor.reset(); // joins the thread: a thread left running would hang or crash here
    // The device was never opened, so destruction sends no control and leaves no handle open.
    EXPECT_TRUE(filter.controls().empty());
    EXPECT_EQ(filter.liveHandles(), 0);
}

TEST_F(FilterMonitorTest, DestructionClearsTheListWithTwoHundredFiftySixZeroBytes) {
    Recorder r;
    monitor->addListener(&r, &Recorder::onKeyEvent);
    monitor->open();
    monitor->start();
    ASSERT_TRUE(filter.waitForPendingRead(kFirstReadWrite, 5s));
    monitor.reset();
    auto controls = filter.controls();
    ASSERT_FALSE(controls.empty());
    // Destruction sends SET_KEYS with 256 zero bytes as its last control, then closes every
    // handle.
    EXPECT_EQ(controls.back().code, IOCTL_VHIDFLT_SET_KEYS);
    EXPECT_EQ(controls.back().input, std::vector<uint8_t>(256, 0));
    EXPECT_EQ(filter.liveHandles(), 0);
}
