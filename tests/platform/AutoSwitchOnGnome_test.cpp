// Automatic profile switching end to end on a real GNOME Shell (headless, see TestGnomeShell)
// with the package's extension: off, start says how to turn it on; on, two terminal windows with
// their own application ids, focused in turn as a user's click would, make their profiles the
// active ones; when the Shell quits, following ends and says so. The time from the focus request
// to the finished switch is printed, not asserted.
//
// Skips, saying why, where GNOME Shell or foot is not installed or the Shell cannot start here.

#include "platform/linux/FocusReasons.h"
#include "platform/linux/gnome/GnomeFocusWatcher.h"
#include "support/Eventually.h"
#include "support/FocusReports.h"
#include "support/SwitchRounds.h"
#include "support/TestGnomeShell.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

using namespace keylume;
using keylume::test_support::ScopedEnv;
using keylume::test_support::TestGnomeShell;

TEST(AutoSwitchOnGnome, FocusingWindowsInTurnSwitchesTheirProfiles) {
    const std::filesystem::path data = KEYLUME_TEST_DATA;
    std::string why;
    auto shell = TestGnomeShell::start(KEYLUME_GNOME_EXTENSIONS, data / "gnome-shell",
                                       platform::kGnomeExtensionUuid, why);
    if (!shell) {
        std::fprintf(stderr, "SKIPPED: no GNOME Shell to test with: %s\n", why.c_str());
        GTEST_SKIP() << "No GNOME Shell to test with: " << why;
    }
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", shell->bus().c_str());

    // Installed but off: start says how to turn it on.
    auto off = platform::makeGnomeFocusWatcher();
    EXPECT_FALSE(off->start([](const platform::FocusedWindow&) {}));
    EXPECT_EQ(off->why(), platform::reason::kGnomeExtensionOff);
    ASSERT_TRUE(shell->enable(platform::kGnomeExtensionUuid));

    test_support::SwitchRig rig;
    ASSERT_TRUE(rig.prepare("org.example.Editor"));
    ASSERT_TRUE(rig.start(platform::makeGnomeFocusWatcher()));
    for (const char* id : {"org.example.Game", "org.example.Editor"}) {
        ASSERT_TRUE(shell->openWindow(id));
        ASSERT_TRUE(test_support::eventually([&] { return shell->activate(id); }))
            << id << " did not open";
    }

    const char* ids[] = {"org.example.Game", "org.example.Editor"};
    rig.switchInTurn([&](std::size_t i) { return shell->activate(ids[i]); },
                     "GNOME Shell's activation");

    // The Shell quits: following ends quietly, and says so.
    shell->kill();
    EXPECT_TRUE(test_support::eventually([&] { return !rig.autoSwitch->why().empty(); }));
    EXPECT_EQ(rig.autoSwitch->why(), platform::kFocusSignalEnded);
}
