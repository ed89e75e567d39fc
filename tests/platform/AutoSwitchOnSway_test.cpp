// Automatic profile switching end to end on a real sway (headless, see TestSway): two terminal
// windows with their own application ids, focused in turn by sway commands as a user's key
// binding would, make their profiles the active ones through the real watcher and profile
// store; when sway quits, the watcher ends and says so. The time from the focus command to the
// finished switch is printed, not asserted (timings are the benchmarks' business).
//
// Skips, saying why, where sway or foot is not installed or sway cannot start here.

#include "platform/linux/sway/SwayFocusWatcher.h"
#include "support/Eventually.h"
#include "support/SwitchRounds.h"
#include "support/TestSway.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace keylume;
using keylume::test_support::TestSway;

TEST(AutoSwitchOnSway, FocusingWindowsInTurnSwitchesTheirProfiles) {
    std::string why;
    auto sway = TestSway::start(why);
    if (!sway) {
        std::fprintf(stderr, "SKIPPED: no headless sway to test with: %s\n", why.c_str());
        GTEST_SKIP() << "No headless sway to test with: " << why;
    }

    test_support::SwitchRig rig;
    // Written as the X11 class would be for the game: the Wayland id's last part matches it.
    ASSERT_TRUE(rig.prepare("org.example.Editor"));
    ASSERT_TRUE(rig.start(platform::makeSwayFocusWatcher(sway->socket())));

    // Each new window takes the focus as it opens.
    for (const auto& [id, profile] :
         {std::pair{"org.example.Game", "Games"}, std::pair{"org.example.Editor", "Work"}}) {
        ASSERT_TRUE(sway->command(std::string("exec foot --app-id=") + id + " sleep 120"));
        ASSERT_TRUE(rig.waitForSwitch(profile))
            << "no switch to " << profile << " when " << id << " opened";
    }

    const char* ids[] = {"org.example.Game", "org.example.Editor"};
    rig.switchInTurn(
        [&](std::size_t i) {
            return sway->command(std::string("[app_id=\"") + ids[i] + "\"] focus");
        },
        "sway's focus command");

    // sway quits: following ends quietly, and says so.
    sway->kill();
    EXPECT_TRUE(test_support::eventually([&] { return !rig.autoSwitch->why().empty(); }));
    EXPECT_EQ(rig.autoSwitch->why(), platform::kFocusSignalEnded);
}
