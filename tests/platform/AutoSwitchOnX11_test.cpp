// Automatic profile switching end to end on a real X server (a private Xvfb with a window
// manager): two windows of different classes, focused in turn with xdotool as a user's click
// would, make their profiles the active ones through the real focus watcher and profile store.
// The time from xdotool's start to the finished switch is printed (the aim is 100 ms on a quiet
// machine); it is not asserted, as timings are the benchmarks' business.

#include "platform/linux/XcbFocusWatcher.h"
#include "support/SwitchRounds.h"
#include "support/TestXServer.h"
#include "support/TestXWindows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace keylume;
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

    test_support::SwitchRig rig;
    ASSERT_TRUE(rig.prepare("Editor"));

    // Made before the watcher starts: the window manager focuses a new window by itself.
    Windows windows(server->display());
    ASSERT_TRUE(windows.ok());
    const xcb_window_t game = windows.make(std::string("game\0Game\0", 10));
    const xcb_window_t editor = windows.make(std::string("editor\0Editor\0", 14));

    ASSERT_TRUE(rig.start(std::make_unique<platform::XcbFocusWatcher>(server->display())));
    rig.owner.runUntil([] { return false; }, std::chrono::milliseconds(200)); // the first window

    rig.switchInTurn(
        [&](std::size_t i) {
            return test_support::runProgram(
                       xdotool, {"windowactivate", "--sync", std::to_string(i ? editor : game)},
                       server->display()) == 0;
        },
        "xdotool's start");
}
