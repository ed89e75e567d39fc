// Automatic profile switching end to end on a real X server (a private Xvfb with a window
// manager): two windows of different classes, focused in turn with xdotool as a user's click
// would, make their profiles the active ones through the real focus watcher and profile store.
// The time from xdotool's start to the finished switch is printed (the aim is 100 ms on a quiet
// machine); it is not asserted, as timings are the benchmarks' business.

#include "../app/PostedWork.h"
#include "app/AutoProfileSwitch.h"
#include "platform/linux/XcbFocusWatcher.h"
#include "support/SettingsFileFixture.h"
#include "support/SwitchRounds.h"
#include "support/TestXServer.h"
#include "support/TestXWindows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace keylume;
using keylume::test::TempFolder;
using keylume::test::writeFile;
using keylume::test_support::PostedWork;
using keylume::test_support::TestXServer;
using keylume::test_support::Windows;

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

    test_support::switchInTurn(
        owner, switched, store, {"Games", "Work"},
        [&](std::size_t i) {
            return test_support::runProgram(
                       xdotool, {"windowactivate", "--sync", std::to_string(i ? editor : game)},
                       server->display()) == 0;
        },
        "xdotool's start");
}
