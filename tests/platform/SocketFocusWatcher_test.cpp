// The sway and Hyprland watchers against a fake compositor socket: what they ask, what they
// report and when, and how they end when the compositor goes or answers what cannot be read.

#include "platform/linux/FocusReasons.h"
#include "platform/linux/hyprland/HyprlandFocusWatcher.h"
#include "platform/linux/sway/SwayFocusWatcher.h"
#include "platform/linux/sway/SwayIpc.h"
#include "support/Eventually.h"
#include "support/FakeUnixServer.h"
#include "support/FocusReports.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

using namespace keylume;
using platform::FocusedWindow;
using test_support::eventually;
using test_support::FakeUnixServer;
using test_support::Reports;

namespace {

// Frames a sway window event the way the watcher reads it off the socket; change and appId are
// pasted into the JSON unescaped, so they must hold no quote or backslash.
std::string event(const std::string& change, const std::string& appId) {
    return platform::encodeSwayMessage(platform::kSwayWindowEvent,
                                       R"({"change":")" + change +
                                           R"(","container":{"focused":true,"app_id":")" + appId +
                                           R"("}})");
}

class SocketFocusWatcherTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "/kl-focus-XXXXXX";
        // mkdtemp fills in the XXXXXX in place, so pattern names the new folder afterwards; each
        // test gets its own folder for its sockets, removed in TearDown.
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // A sway whose tree has `focused` focused, once the watcher has asked for both.
    void answerSway(FakeUnixServer& sway, const std::string& subscribed,
                    const std::string& focused) {
        ASSERT_TRUE(sway.accept());
        // The watcher's two requests, subscribing to window events and then asking for the tree,
        // must come in this order and nothing more, as receive takes exactly their combined
        // length.
        const std::string asked =
            platform::encodeSwayMessage(platform::kSwaySubscribe, R"(["window"])") +
            platform::encodeSwayMessage(platform::kSwayGetTree, "");
        ASSERT_EQ(sway.receive(asked.size()), asked);
        // The replies go in the same order; the subscription answer is the caller's, so a refusing
        // or broken one can be played.
        ASSERT_TRUE(sway.send(platform::encodeSwayMessage(platform::kSwaySubscribe, subscribed)));
        ASSERT_TRUE(sway.send(platform::encodeSwayMessage(
            platform::kSwayGetTree,
            R"({"nodes":[{"focused":true,"app_id":")" + focused + R"(","nodes":[]}]})")));
    }

    std::string folder_;
};

TEST_F(SocketFocusWatcherTest, SwayReportsEachFocusChangeOnceAndEndsWhenSwayQuits) {
    FakeUnixServer sway(folder_ + "/sway.sock");
    ASSERT_TRUE(sway.ok());
    auto watcher = platform::makeSwayFocusWatcher(sway.path());
    Reports reports;
    ASSERT_TRUE(watcher->start(reports.handler())) << watcher->why();
    answerSway(sway, R"({"success":true})", "org.example.Editor");
    // The focused node of the tree is reported first, before any event arrives.
    ASSERT_TRUE(reports.waitFor({"", "org.example.Editor"}, 0));

    // A title change is no focus change; the same window focused again is none either; an
    // event cut into single bytes arrives whole.
    ASSERT_TRUE(
        sway.send(event("title", "org.example.Editor") + event("focus", "org.example.Editor")));
    // Sent a byte at a time, this event tests that the watcher joins partial reads into a whole
    // frame.
    const std::string steam = event("focus", "Steam");
    for (char byte : steam)
        ASSERT_TRUE(sway.send(std::string(1, byte)));
    ASSERT_TRUE(reports.waitFor({"", "Steam"}, 1));
    // Two reports in all: the title event and the repeated focus of the editor added none.
    EXPECT_EQ(reports.count(), 2u);
    EXPECT_EQ(watcher->why(), "");

    // A new handler gets the current window at once.
    Reports again;
    ASSERT_TRUE(watcher->start(again.handler()));
    ASSERT_TRUE(again.waitFor({"", "Steam"}, 0));

    // Closing the connection plays sway quitting; why turns from empty to kFocusSignalEnded.
    sway.dropClient();
    EXPECT_TRUE(eventually([&] { return !watcher->why().empty(); }));
    EXPECT_EQ(watcher->why(), platform::kFocusSignalEnded);
    watcher->stop();
    // The replayed Steam was the only report the second handler got: neither the ended connection
    // nor stop reported anything.
    EXPECT_EQ(again.count(), 1u);
}

// When the subscription is refused or its answer cannot be parsed, following ends with that
// reason, and the tree, though it names Steam, is never reported.
TEST_F(SocketFocusWatcherTest, SwayThatRefusesOrSpeaksNonsenseEndsWithTheReason) {
    const struct {
        const char* subscribed;
        const char* why;
    } cases[] = {
        {R"({"success":false})", platform::reason::kSwayRefused},
        {R"({"success":tru)", platform::reason::kSwayUnreadable},
    };
    for (const auto& c : cases) {
        FakeUnixServer sway(folder_ + "/sway.sock");
        auto watcher = platform::makeSwayFocusWatcher(sway.path());
        Reports reports;
        ASSERT_TRUE(watcher->start(reports.handler()));
        answerSway(sway, c.subscribed, "Steam");
        EXPECT_TRUE(eventually([&] { return !watcher->why().empty(); })) << c.why;
        EXPECT_EQ(watcher->why(), c.why);
        EXPECT_EQ(reports.count(), 0u);
    }

    // Not sway's protocol at all.
    FakeUnixServer other(folder_ + "/other.sock");
    auto watcher = platform::makeSwayFocusWatcher(other.path());
    ASSERT_TRUE(watcher->start([](const FocusedWindow&) {}));
    ASSERT_TRUE(other.accept());
    // An answer that is not a sway frame at all also counts as unreadable.
    ASSERT_TRUE(other.send("HTTP/1.1 400 Bad Request\r\n\r\n"));
    EXPECT_TRUE(eventually([&] { return !watcher->why().empty(); }));
    EXPECT_EQ(watcher->why(), platform::reason::kSwayUnreadable);
}

// With no socket, start fails at once and why says so: for a path that does not exist, for the
// factory without a path while SWAYSOCK is unset, and for a Hyprland folder without its sockets.
TEST_F(SocketFocusWatcherTest, WithoutTheSocketStartSaysWhy) {
    auto sway = platform::makeSwayFocusWatcher(folder_ + "/none.sock");
    EXPECT_FALSE(sway->start([](const FocusedWindow&) {}));
    EXPECT_EQ(sway->why(), platform::reason::kSwayNoSocket);
    {
        test_support::ScopedEnv unset("SWAYSOCK", nullptr);
        auto fromEnvironment = platform::makeSwayFocusWatcher();
        EXPECT_FALSE(fromEnvironment->start([](const FocusedWindow&) {}));
        EXPECT_EQ(fromEnvironment->why(), platform::reason::kSwayNoSocket);
    }
    auto hyprland = platform::makeHyprlandFocusWatcher(folder_);
    EXPECT_FALSE(hyprland->start([](const FocusedWindow&) {}));
    EXPECT_EQ(hyprland->why(), platform::reason::kHyprlandNoSocket);
}

TEST_F(SocketFocusWatcherTest, HyprlandAsksForTheFocusThenFollowsTheEventLines) {
    // These are Hyprland's two sockets in the given folder: .socket2.sock carries event lines,
    // .socket.sock answers requests.
    FakeUnixServer events(folder_ + "/.socket2.sock");
    FakeUnixServer requests(folder_ + "/.socket.sock");
    ASSERT_TRUE(events.ok() && requests.ok());
    // The request socket answers on its own thread: start() waits for the answer.
    std::thread answer([&] {
        // 14 is the length of "j/activewindow"; the connection is dropped after its one answer.
        if (requests.accept() && requests.receive(14) == "j/activewindow")
            requests.send(R"({"address":"0x5a","class":"kitty","title":"~"})");
        requests.dropClient();
    });
    auto watcher = platform::makeHyprlandFocusWatcher(folder_);
    Reports reports;
    const bool started = watcher->start(reports.handler());
    // The thread is joined before any assertion, so a failed start never leaves a joinable thread
    // whose destruction would terminate the test.
    answer.join();
    ASSERT_TRUE(started) << watcher->why();
    ASSERT_TRUE(reports.waitFor({"", "kitty"}, 0));

    ASSERT_TRUE(events.accept());
    // The workspace and activewindowv2 lines give nothing, and the class cut across two sends
    // arrives whole as "Steam".
    ASSERT_TRUE(events.send("workspace>>2\nactivewindowv2>>5b\nactivewindow>>Ste"));
    ASSERT_TRUE(events.send("am,Steam\n"));
    ASSERT_TRUE(reports.waitFor({"", "Steam"}, 1));
    // An empty class is reported as an empty window, the third report.
    ASSERT_TRUE(events.send("activewindow>>,\n"));
    ASSERT_TRUE(reports.waitFor({"", ""}, 2));

    events.dropClient();
    EXPECT_TRUE(eventually([&] { return !watcher->why().empty(); }));
    EXPECT_EQ(watcher->why(), platform::kFocusSignalEnded);

    // Started again (Hyprland is back): a new connection, and the focus asked again.
    std::thread answerAgain([&] {
        if (requests.accept() && requests.receive(14) == "j/activewindow")
            requests.send("{}");
        requests.dropClient();
    });
    Reports after;
    const bool restarted = watcher->start(after.handler());
    answerAgain.join();
    ASSERT_TRUE(restarted) << watcher->why();
    EXPECT_EQ(watcher->why(), "");
    ASSERT_TRUE(after.waitFor({"", ""}, 0));
    ASSERT_TRUE(events.accept());
    ASSERT_TRUE(events.send("activewindow>>mpv,video\n"));
    // The new event connection is followed too.
    ASSERT_TRUE(after.waitForLast({"", "mpv"}));
}

} // namespace
