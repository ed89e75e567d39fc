// Automatic profile switching end to end on a real sway (headless, see TestSway): two terminal
// windows with their own application ids, focused in turn by sway commands as a user's key
// binding would, make their profiles the active ones through the real watcher and profile
// store; when sway quits, the watcher ends and says so. The time from the focus command to the
// finished switch is printed, not asserted (timings are the benchmarks' business).
//
// Skips, saying why, where sway or foot is not installed or sway cannot start here.

#include "../app/PostedWork.h"
#include "app/AutoProfileSwitch.h"
#include "platform/linux/sway/SwayFocusWatcher.h"
#include "support/Eventually.h"
#include "support/SettingsFileFixture.h"
#include "support/SwitchRounds.h"
#include "support/TestSway.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace keylume;
using keylume::test::TempFolder;
using keylume::test::writeFile;
using keylume::test_support::PostedWork;
using keylume::test_support::TestSway;

TEST(AutoSwitchOnSway, FocusingWindowsInTurnSwitchesTheirProfiles) {
    std::string why;
    auto sway = TestSway::start(why);
    if (!sway) {
        std::fprintf(stderr, "SKIPPED: no headless sway to test with: %s\n", why.c_str());
        GTEST_SKIP() << "No headless sway to test with: " << why;
    }

    TempFolder folder;
    writeFile(folder / "record.xml", "<?xml version=\"1.0\"?>\n<default-record/>\n");
    ProfileStore store(folder.path);
    ASSERT_TRUE(store.save("Games"));
    ASSERT_TRUE(store.save("Work"));
    ProfileRules rules;
    rules.enabled = true;
    // Written as the X11 class would be: the Wayland id's last part matches it.
    rules.rules = {{"Game", "Games"}, {"org.example.Editor", "Work"}};
    ASSERT_TRUE(store.saveRules(rules));

    auto watcher = platform::makeSwayFocusWatcher(sway->socket());
    PostedWork owner;
    std::vector<std::string> switched;
    AutoProfileSwitch::Hooks hooks;
    hooks.switched = [&](const std::string& target, const ProfileStore::Result& result) {
        switched.push_back((result ? "" : "failed ") + target);
    };
    AutoProfileSwitch autoSwitch(store, *watcher, owner.poster(), std::move(hooks));
    ASSERT_TRUE(autoSwitch.start()) << autoSwitch.why();

    // Each new window takes the focus as it opens.
    for (const auto& [id, profile] :
         {std::pair{"org.example.Game", "Games"}, std::pair{"org.example.Editor", "Work"}}) {
        ASSERT_TRUE(sway->command(std::string("exec foot --app-id=") + id + " sleep 120"));
        ASSERT_TRUE(owner.runUntil([&] { return !switched.empty() && switched.back() == profile; },
                                   std::chrono::seconds(20)))
            << "no switch to " << profile << " when " << id << " opened";
    }

    const char* ids[] = {"org.example.Game", "org.example.Editor"};
    test_support::switchInTurn(
        owner, switched, store, {"Games", "Work"},
        [&](std::size_t i) {
            return sway->command(std::string("[app_id=\"") + ids[i] + "\"] focus");
        },
        "sway's focus command");

    // sway quits: following ends quietly, and says so.
    sway->kill();
    EXPECT_TRUE(test_support::eventually([&] { return !autoSwitch.why().empty(); }));
    EXPECT_EQ(autoSwitch.why(), platform::kFocusSignalEnded);
}
