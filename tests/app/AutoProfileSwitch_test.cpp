// Automatic profile switching against a temporary settings folder, the focus fired by the test
// and the owner thread's work run by it.

#include "PostedWork.h"
#include "app/AutoProfileSwitch.h"
#include "support/SettingsFileFixture.h"
#include "support/TestFocusWatcher.h"

#include <gtest/gtest.h>

using namespace keylume;
using keylume::test::readFile;
using keylume::test::TempFolder;
using keylume::test::TestFocusWatcher;
using keylume::test::writeFile;
using keylume::test_support::PostedWork;

namespace {

struct Rig {
    TempFolder folder;
    ProfileStore store{folder.path};
    TestFocusWatcher watcher;
    PostedWork owner;
    std::vector<std::string> events; // "flush", "use Games", "error ..."
    std::unique_ptr<AutoProfileSwitch> autoSwitch;

    Rig() {
        writeFile(folder / "record.xml", "<?xml version=\"1.0\"?>\n<default-record/>\n");
        EXPECT_TRUE(store.save("Games"));
        EXPECT_TRUE(store.save("work"));
        ProfileRules rules;
        rules.enabled = true;
        rules.rules = {{"Steam", "Games"}, {"gone", "deleted"}};
        EXPECT_TRUE(store.saveRules(rules));
    }
    void start() {
        AutoProfileSwitch::Hooks hooks;
        hooks.beforeSwitch = [this] {
            events.push_back("flush " + store.active());
            // A save that was waiting: it must land in the profile being left.
            writeFile(folder / "record.xml", "<?xml version=\"1.0\"?>\n<saved-late/>\n");
        };
        hooks.switched = [this](const std::string& target, const ProfileStore::Result& result) {
            events.push_back((result ? "use " : "error ") + target);
        };
        autoSwitch =
            std::make_unique<AutoProfileSwitch>(store, watcher, owner.poster(), std::move(hooks));
        autoSwitch->start();
    }
    // Fires the window and runs the owner thread until the switches expected are done.
    void focus(const std::string& className, size_t eventsAfter) {
        watcher.fire(className + "_instance", className);
        EXPECT_TRUE(owner.runUntil([&] { return events.size() >= eventsAfter; }));
        owner.runPending();
    }
};

} // namespace

TEST(AutoProfileSwitch, FollowsTheRulesAndKeepsTheProfileForOurOwnWindow) {
    Rig rig;
    rig.start();
    ASSERT_TRUE(rig.autoSwitch->available());

    rig.focus("Steam", 2);
    EXPECT_EQ(rig.events, (std::vector<std::string>{"flush default", "use Games"}));
    EXPECT_EQ(rig.store.active(), "Games");
    // The waiting save went with the profile it was made in.
    EXPECT_EQ(readFile(rig.folder.path / "profiles/default/record.xml"),
              "<?xml version=\"1.0\"?>\n<saved-late/>\n");

    rig.focus("keylume", 2);
    EXPECT_EQ(rig.store.active(), "Games");
    rig.focus("Steam", 2); // already active: nothing to do
    rig.focus("gone", 4);  // a rule for a missing profile falls through to otherwise
    EXPECT_EQ(rig.events[3], "use default");
    EXPECT_EQ(rig.store.active(), "default");
}

TEST(AutoProfileSwitch, ReadsRulesChangedOnDiskAndDoesNothingWhileOff) {
    Rig rig;
    rig.start();
    ProfileRules rules = rig.autoSwitch->rules().rules;
    rules.enabled = false;
    ASSERT_TRUE(rig.store.saveRules(rules));
    rig.focus("Steam", 0);
    EXPECT_EQ(rig.store.active(), "default");
    EXPECT_TRUE(rig.events.empty());

    // Turned on again and otherwise changed by hand in the file: the next focus change sees it.
    writeFile(rig.store.rulesPath(), "<rules enabled=\"1\" otherwise=\"work\"/>");
    rig.focus("xterm", 2);
    EXPECT_EQ(rig.store.active(), "work");
}

TEST(AutoProfileSwitch, AQuickRunOfFocusChangesIsJudgedOnTheLast) {
    Rig rig;
    rig.start();
    rig.watcher.fire("a", "Steam");
    rig.watcher.fire("b", "xterm");
    rig.watcher.fire("c", "Steam");
    ASSERT_TRUE(rig.owner.runUntil([&] { return rig.events.size() >= 2; }));
    rig.owner.runPending();
    EXPECT_EQ(rig.events, (std::vector<std::string>{"flush default", "use Games"}));

    // Changes during a switch are judged once it ends.
    rig.watcher.fire("d", "xterm");
    ASSERT_TRUE(rig.owner.runUntil([&] { return rig.events.size() >= 3; })); // flushed, switching
    rig.watcher.fire("e", "Steam");
    ASSERT_TRUE(rig.owner.runUntil([&] { return rig.events.size() >= 6; }));
    EXPECT_EQ(rig.events, (std::vector<std::string>{"flush default", "use Games", "flush Games",
                                                    "use default", "flush default", "use Games"}));
    EXPECT_EQ(rig.store.active(), "Games");
}

TEST(AutoProfileSwitch, SaysWhyWhereTheDesktopGivesNoFocus) {
    Rig rig;
    rig.watcher.startResult = false;
    rig.start();
    EXPECT_FALSE(rig.autoSwitch->available());
    EXPECT_EQ(rig.autoSwitch->why(), rig.watcher.reason);
    EXPECT_TRUE(rig.autoSwitch->rules().rules.enabled); // the editor still shows the rules
    rig.autoSwitch.reset();
    EXPECT_FALSE(rig.watcher.started());
}

TEST(AutoProfileSwitch, AFailedSwitchIsReportedAndChangesNothing) {
    Rig rig;
    std::filesystem::remove(rig.folder.path / "profiles/Games/record.xml");
    std::filesystem::create_directory(rig.folder.path / "profiles/Games/record.xml");
    rig.start();
    rig.focus("Steam", 2);
    EXPECT_EQ(rig.events[1], "error Games");
    EXPECT_EQ(rig.store.active(), "default");
    EXPECT_EQ(readFile(rig.folder.path / "record.xml"), "<?xml version=\"1.0\"?>\n<saved-late/>\n");
}
