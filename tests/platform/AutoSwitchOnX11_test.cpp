// Automatic profile switching end to end on a real X server (a private Xvfb with a window
// manager): two windows of different classes, focused in turn with xdotool as a user's click
// would, make their profiles the active ones through the real focus watcher and profile store.
// The time from xdotool's start to the finished switch is printed (the aim is 100 ms on a quiet
// machine); it is not asserted, as timings are the benchmarks' business.

#include "../app/PostedWork.h"
#include "app/AutoProfileSwitch.h"
#include "platform/linux/XcbFocusWatcher.h"
#include "support/SettingsFileFixture.h"
#include "support/TestXServer.h"
#include "support/TestXWindows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace keylume;
using keylume::test::TempFolder;
using keylume::test::writeFile;
using keylume::test_support::PostedWork;
using keylume::test_support::TestXServer;
using keylume::test_support::Windows;
using Clock = std::chrono::steady_clock;

TEST(AutoSwitchOnX11, FocusingWindowsInTurnSwitchesTheirProfiles) {
    const std::string xdotool = test_support::findProgram("xdotool");
    if (xdotool.empty())
        GTEST_SKIP() << "xdotool is not installed (package xdotool)";
    std::string why;
    const auto server = TestXServer::start(true, why);
    if (!server)
        GTEST_SKIP() << "No X server with a window manager to test with: " << why;

    TempFolder folder;
    writeFile(folder / "record.xml", "<?xml version=\"1.0\"?>\n<default-record/>\n");
    ProfileStore store(folder.path);
    ASSERT_TRUE(store.save("Games"));
    ASSERT_TRUE(store.save("Work"));
    ProfileRules rules;
    rules.enabled = true;
    rules.rules = {{"Game", "Games"}, {"Editor", "Work"}};
    ASSERT_TRUE(store.saveRules(rules));

    // Made before the watcher starts: the window manager focuses a new window by itself.
    Windows windows(server->display());
    ASSERT_TRUE(windows.ok());
    const xcb_window_t game = windows.make(std::string("game\0Game\0", 10));
    const xcb_window_t editor = windows.make(std::string("editor\0Editor\0", 14));

    platform::XcbFocusWatcher watcher(server->display());
    PostedWork owner;
    std::vector<std::string> switched;
    AutoProfileSwitch::Hooks hooks;
    hooks.switched = [&](const std::string& target, const ProfileStore::Result& result) {
        switched.push_back((result ? "" : "failed ") + target);
    };
    AutoProfileSwitch autoSwitch(store, watcher, owner.poster(), std::move(hooks));
    ASSERT_TRUE(autoSwitch.start()) << autoSwitch.why();
    owner.runUntil([] { return false; }, std::chrono::milliseconds(200)); // the first window

    std::vector<double> latencies;
    for (int round = 0; round < 5; ++round) {
        for (const auto& [window, profile] :
             {std::pair{game, "Games"}, std::pair{editor, "Work"}}) {
            const size_t before = switched.size();
            const auto asked = Clock::now();
            ASSERT_EQ(test_support::runProgram(xdotool,
                                               {"windowactivate", "--sync", std::to_string(window)},
                                               server->display()),
                      0);
            ASSERT_TRUE(owner.runUntil(
                [&] { return switched.size() > before && switched.back() == profile; },
                std::chrono::seconds(30)))
                << "no switch to " << profile;
            latencies.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
            EXPECT_EQ(store.active(), profile);
        }
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("xdotool's start to the finished switch: median %.1f ms, longest %.1f ms\n",
                latencies[latencies.size() / 2], latencies.back());
    EXPECT_EQ(std::count_if(switched.begin(), switched.end(),
                            [](const std::string& s) { return s.rfind("failed", 0) == 0; }),
              0);
}
