// Automatic profile switching end to end on a real KWin (kwin_wayland's virtual backend, see
// TestKWin): two windows of different classes, focused in turn as the task switcher would, make
// their profiles the active ones through the KWin script and the profile store; the script is
// unloaded when following stops, and when KWin quits the watcher ends and says so. The time from
// the focus request to the finished switch is printed, not asserted.
//
// Skips, saying why, where KWin or the session bus is not installed or KWin cannot start.

#include "platform/linux/kwin/KWinFocusWatcher.h"
#include "support/Eventually.h"
#include "support/FocusReports.h"
#include "support/SwitchRounds.h"
#include "support/TestKWin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace keylume;
using keylume::test_support::ScopedEnv;
using keylume::test_support::TestKWin;

TEST(AutoSwitchOnKWin, FocusingWindowsInTurnSwitchesTheirProfiles) {
    std::string why;
    auto kwin = TestKWin::start(why);
    if (!kwin) {
        std::fprintf(stderr, "SKIPPED: no KWin to test with: %s\n", why.c_str());
        GTEST_SKIP() << "No KWin to test with: " << why;
    }
    ScopedEnv runtime("XDG_RUNTIME_DIR", kwin->folder().c_str());
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", kwin->bus().c_str());

    test_support::SwitchRig rig;
    ASSERT_TRUE(rig.prepare("org.example.Editor"));
    ASSERT_TRUE(rig.start(platform::makeKWinFocusWatcher()));
    const std::string plugin = "keylume-focus-" + std::to_string(::getpid());
    EXPECT_TRUE(kwin->scriptLoaded(plugin));

    // Each new window takes the focus as it opens.
    for (const auto& [wmClass, profile] :
         {std::pair{std::string("game\0Game\0", 10), "Games"},
          std::pair{std::string("editor\0org.example.Editor\0", 26), "Work"}}) {
        kwin->openWindow(wmClass);
        ASSERT_TRUE(rig.waitForSwitch(profile))
            << "no switch to " << profile << " when its window opened";
    }

    const char* classes[] = {"Game", "org.example.Editor"};
    rig.switchInTurn([&](std::size_t i) { return kwin->activate(classes[i]); },
                     "KWin's activation");

    // Following stops with the switching: the script goes with it.
    rig.autoSwitch.reset();
    EXPECT_FALSE(kwin->scriptLoaded(plugin));

    // Following again, then KWin quits: following ends quietly, and says so.
    test_support::Reports reports;
    ASSERT_TRUE(rig.watcher->start(reports.handler())) << rig.watcher->why();
    // The focused window is reported at the start, as KWin names it (its class lowercased).
    ASSERT_TRUE(reports.waitUntil([](const platform::FocusedWindow& w) {
        return w.className == "org.example.editor";
    })) << (reports.count() ? testing::PrintToString(reports.seen().back()) : "nothing");
    kwin->kill();
    EXPECT_TRUE(test_support::eventually([&] { return !rig.watcher->why().empty(); }));
    EXPECT_EQ(rig.watcher->why(), platform::kFocusSignalEnded);
}
