#pragma once
// Automatic switching driven on a real desktop: a settings folder with the profiles "Games" and
// "Work" and rules for them, switching over the desktop's watcher with each switch recorded, and
// rounds of focusing each window in turn, each waited for until its profile's switch has
// finished. The time from the focus request to the finished switch is printed (median and
// longest), not asserted: timings are the benchmarks' business.

#include "../app/PostedWork.h"
#include "app/AutoProfileSwitch.h"
#include "app/ProfileStore.h"
#include "support/SettingsFileFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace keylume::test_support {

class SwitchRig {
public:
    // The profiles, and rules: games (the rule "Game") to "Games", editor's windows to "Work".
    testing::AssertionResult prepare(const std::string& editor) {
        test::writeFile(folder / "record.xml", "<?xml version=\"1.0\"?>\n<default-record/>\n");
        ProfileRules rules;
        rules.enabled = true;
        rules.rules = {{"Game", "Games"}, {editor, "Work"}};
        if (!store.save("Games") || !store.save("Work") || !store.saveRules(rules))
            return testing::AssertionFailure() << "cannot write the profiles";
        return testing::AssertionSuccess();
    }

    // Follows the focus through the desktop's watcher, which the rig keeps.
    testing::AssertionResult start(std::unique_ptr<platform::FocusWatcher> desktop) {
        watcher = std::move(desktop);
        AutoProfileSwitch::Hooks hooks;
        hooks.switched = [this](const std::string& target, const ProfileStore::Result& result) {
            switched.push_back((result ? "" : "failed ") + target);
        };
        autoSwitch =
            std::make_unique<AutoProfileSwitch>(store, *watcher, owner.poster(), std::move(hooks));
        if (!autoSwitch->start())
            return testing::AssertionFailure() << autoSwitch->why();
        return testing::AssertionSuccess();
    }

    // Runs the owner's work until the last switch is to profile.
    bool waitForSwitch(const std::string& profile) {
        return owner.runUntil([&] { return !switched.empty() && switched.back() == profile; },
                              std::chrono::seconds(30));
    }

    // focus(i) asks the desktop to focus the window of profiles()[i]; false when it could not.
    void switchInTurn(const std::function<bool(std::size_t)>& focus, const char* label) {
        using Clock = std::chrono::steady_clock;
        const std::vector<std::string> profiles{"Games", "Work"};
        std::vector<double> latencies;
        for (int round = 0; round < 5; ++round) {
            for (std::size_t i = 0; i < profiles.size(); ++i) {
                const std::string& profile = profiles[i];
                const size_t before = switched.size();
                const auto asked = Clock::now();
                ASSERT_TRUE(focus(i)) << "could not focus the window of " << profile;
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
        std::printf("%s to the finished switch: median %.1f ms, longest %.1f ms\n", label,
                    latencies[latencies.size() / 2], latencies.back());
        EXPECT_EQ(std::count_if(switched.begin(), switched.end(),
                                [](const std::string& s) { return s.rfind("failed", 0) == 0; }),
                  0);
    }

    test::TempFolder folder;
    ProfileStore store{folder.path};
    PostedWork owner;
    std::vector<std::string> switched; // "failed " before a failed switch's profile
    std::unique_ptr<platform::FocusWatcher> watcher;
    std::unique_ptr<AutoProfileSwitch> autoSwitch; // goes before the watcher it stops
};

} // namespace keylume::test_support
