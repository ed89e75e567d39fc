// The X11 focus watcher against a real X server: a private Xvfb with a small EWMH window manager,
// windows made here with the WM_CLASS each case needs, activated by xdotool as a user's click
// would. Skips, saying what is missing, where Xvfb, the window manager or xdotool is not
// installed.

#include "platform/linux/WmClass.h"
#include "platform/linux/XcbFocusWatcher.h"
#include "support/Eventually.h"
#include "support/FocusReports.h"
#include "support/TestXServer.h"
#include "support/TestXWindows.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using namespace keylume;
using platform::FocusedWindow;
using platform::XcbFocusWatcher;
using test_support::TestXServer;
using test_support::Windows;
using Clock = std::chrono::steady_clock;
using test_support::kWait;
using test_support::Reports;
using test_support::ScopedEnv;

namespace {

FocusedWindow win(std::string instance, std::string className) {
    return {std::move(instance), std::move(className)};
}

std::string show(const FocusedWindow& w) {
    return "\"" + w.instance + "\" \"" + w.className + "\"";
}

class XcbFocusWatcherTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        xdotool_ = test_support::findProgram("xdotool");
        if (xdotool_.empty())
            skipWhy_ = "xdotool is not installed (package xdotool)";
        else
            server_ = TestXServer::start(true, skipWhy_).release();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (!server_)
            GTEST_SKIP() << "No X server with a window manager to test with: " << skipWhy_;
        windows_.emplace(server_->display());
        ASSERT_TRUE(windows_->ok());
    }

    static void activate(xcb_window_t w) {
        ASSERT_EQ(test_support::runProgram(xdotool_,
                                           {"windowactivate", "--sync", std::to_string(w)},
                                           server_->display()),
                  0);
    }
    // Activates w and waits for the watcher to report expected; the time from the request to the
    // report.
    static double switchTo(Reports& reports, xcb_window_t w, const FocusedWindow& expected) {
        const size_t before = reports.count();
        const auto asked = Clock::now();
        activate(w);
        const auto came = reports.waitFor(expected, before);
        EXPECT_TRUE(came) << "not reported: " << show(expected);
        return came ? std::chrono::duration<double, std::milli>(*came - asked).count() : -1;
    }

    static inline TestXServer* server_ = nullptr;
    static inline std::string skipWhy_;
    static inline std::string xdotool_;
    std::optional<Windows> windows_;
};

TEST_F(XcbFocusWatcherTest, ReportsEachActivatedWindowsClassOncePerChange) {
    const FocusedWindow alpha = win("alpha", "Alpha"), beta = win("beta", "Beta");
    const xcb_window_t a = windows_->make(std::string("alpha\0Alpha\0", 12));
    const xcb_window_t a2 = windows_->make(std::string("alpha\0Alpha\0", 12));
    const xcb_window_t b = windows_->make(std::string("beta\0Beta\0", 10));
    activate(b);

    Reports reports;
    XcbFocusWatcher watcher(server_->display());
    ASSERT_TRUE(watcher.start(reports.handler())) << watcher.why();
    ASSERT_TRUE(reports.waitForLast(beta)) << "the window focused at the start";
    EXPECT_EQ(reports.count(), 1u);

    std::printf("focus switch latency (xdotool request to report), ms:");
    for (int round = 0; round < 5; ++round) {
        std::printf(" %.1f", switchTo(reports, a, alpha));
        std::printf(" %.1f", switchTo(reports, b, beta));
    }
    std::printf("\n");
    std::printf("focus switch latency (activation request from here to report), ms:");
    for (int round = 0; round < 5; ++round) {
        for (const auto& [w, expected] : {std::pair(a, alpha), std::pair(b, beta)}) {
            const size_t before = reports.count();
            const auto asked = Clock::now();
            windows_->requestActivate(w);
            const auto came = reports.waitFor(expected, before);
            ASSERT_TRUE(came) << show(expected);
            std::printf(" %.1f", std::chrono::duration<double, std::milli>(*came - asked).count());
        }
    }
    std::printf("\n");

    // Another window of the same class is no change; the next one is reported after it.
    activate(a);
    activate(a2);
    switchTo(reports, b, beta);
    const auto seen = reports.seen();
    ASSERT_EQ(seen.size(), 23u);
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_NE(seen[i], seen[i - 1]) << "reported twice at " << i;
}

TEST_F(XcbFocusWatcherTest, FollowsTheFocusedWindowsClassOnly) {
    const xcb_window_t plain = windows_->make(std::nullopt);
    const xcb_window_t other = windows_->make(std::string("other\0Other\0", 12));
    activate(other);
    Reports reports;
    XcbFocusWatcher watcher(server_->display());
    ASSERT_TRUE(watcher.start(reports.handler())) << watcher.why();
    ASSERT_TRUE(reports.waitForLast(win("other", "Other")));

    // No WM_CLASS: both names empty.
    switchTo(reports, plain, win("", ""));

    // The focused window's class set or changed later, malformed or over-long included.
    const struct {
        std::string bytes;
        FocusedWindow expected;
    } changes[] = {
        {std::string("late\0Late\0", 10), win("late", "Late")},
        {"no-nul", win("no-nul", "")},
        {std::string("\0OnlyClass\0", 11), win("", "OnlyClass")},
        {std::string(5000, 'x'), win(std::string(platform::kWmClassMaxName, 'x'), "")},
    };
    for (const auto& change : changes) {
        const size_t before = reports.count();
        windows_->setClass(plain, change.bytes);
        EXPECT_TRUE(reports.waitFor(change.expected, before)) << show(change.expected);
    }

    // Once the focus has moved on, the earlier window's changes are no longer followed: the
    // next report is the focused one's change.
    switchTo(reports, other, win("other", "Other"));
    const size_t before = reports.count();
    windows_->setClass(plain, std::string("stale\0Stale\0", 12));
    windows_->setClass(other, std::string("renamed\0Renamed\0", 16));
    ASSERT_TRUE(reports.waitFor(win("renamed", "Renamed"), before));
    EXPECT_EQ(reports.count(), before + 1);
}

// The focused window ends: the X errors of a window gone are no fault, and the focus is
// followed on.
TEST_F(XcbFocusWatcherTest, FollowsOnWhenTheFocusedWindowEnds) {
    // All made first: the window manager focuses a new window by itself.
    const xcb_window_t left = windows_->make(std::string("left\0Left\0", 10));
    const xcb_window_t right = windows_->make(std::string("right\0Right\0", 12));
    const xcb_window_t gone = windows_->make(std::string("gone\0Gone\0", 10));
    activate(gone);
    Reports reports;
    XcbFocusWatcher watcher(server_->display());
    ASSERT_TRUE(watcher.start(reports.handler())) << watcher.why();
    ASSERT_TRUE(reports.waitForLast(win("gone", "Gone")));
    windows_->destroy(gone);
    ASSERT_TRUE(reports.waitUntil([](const FocusedWindow& w) { return w.instance != "gone"; }));
    // Whichever the window manager focused next, the other one is followed too.
    if (reports.seen().back().instance == "left")
        switchTo(reports, right, win("right", "Right"));
    else
        switchTo(reports, left, win("left", "Left"));
}

TEST_F(XcbFocusWatcherTest, StopsFromItsHandlerAndStartsAgain) {
    const xcb_window_t a = windows_->make(std::string("a\0A\0", 4));
    const xcb_window_t b = windows_->make(std::string("b\0B\0", 4));
    activate(a);
    // Declared before the watcher, so that they outlive its thread.
    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;
    Reports reports, replaced;
    XcbFocusWatcher watcher(server_->display());
    ASSERT_TRUE(watcher.start([&](const FocusedWindow&) {
        watcher.stop();
        std::lock_guard lock(mutex);
        ++calls;
        changed.notify_all();
    }));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, kWait, [&] { return calls == 1; }));
    }
    activate(b);

    // Started again, the new handler gets the window focused now.
    ASSERT_TRUE(watcher.start(reports.handler())) << watcher.why();
    ASSERT_TRUE(reports.waitForLast(win("b", "B")));
    // Started while it runs: the replacing handler gets the current window too.
    ASSERT_TRUE(watcher.start(replaced.handler()));
    ASSERT_TRUE(replaced.waitForLast(win("b", "B")));
    switchTo(replaced, a, win("a", "A"));
    watcher.stop();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(reports.count(), 1u);
}

// A server of its own that ends under the watcher: the thread ends quietly, saying so, and stop()
// returns.
// (Started again, it could meet another test's server on the freed display number.)
TEST(XcbFocusWatcherServerTest, EndsQuietlyWhenTheServerGoes) {
    std::string why;
    auto server = TestXServer::start(true, why);
    if (!server)
        GTEST_SKIP() << "No X server with a window manager to test with: " << why;
    Reports reports;
    XcbFocusWatcher watcher(server->display());
    ASSERT_TRUE(watcher.start(reports.handler())) << watcher.why();
    ASSERT_TRUE(reports.waitForLast(win("", "")));
    server->kill();
    EXPECT_TRUE(test_support::eventually([&] { return !watcher.why().empty(); }));
    EXPECT_EQ(watcher.why(), platform::kFocusSignalEnded);
    watcher.stop();
    EXPECT_EQ(reports.count(), 1u);
}

TEST(XcbFocusWatcherServerTest, StartFailsWithoutAWindowManager) {
    std::string why;
    auto server = TestXServer::start(false, why);
    if (!server)
        GTEST_SKIP() << "No X server to test with: " << why;
    XcbFocusWatcher watcher(server->display());
    EXPECT_FALSE(watcher.start([](const FocusedWindow&) {}));
    EXPECT_NE(watcher.why().find("_NET_ACTIVE_WINDOW"), std::string::npos) << watcher.why();
}

TEST(XcbFocusWatcherServerTest, StartSaysWhyWithoutAnXDisplay) {
    const struct {
        const char* display;
        const char* wayland;
        const char* says;
    } cases[] = {
        {nullptr, "wayland-0", "Wayland"},
        {":0", "wayland-0", "Wayland"}, // Xwayland's X server sees only the X programs
        {"", nullptr, "No X display"},
        {":4077", nullptr, "Cannot connect to the X display"},
    };
    for (const auto& c : cases) {
        ScopedEnv display("DISPLAY", c.display);
        ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
        XcbFocusWatcher watcher;
        EXPECT_FALSE(watcher.start([](const FocusedWindow&) {})) << c.says;
        EXPECT_NE(watcher.why().find(c.says), std::string::npos) << watcher.why();
    }
}

} // namespace
