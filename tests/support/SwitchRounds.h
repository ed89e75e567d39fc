#pragma once
// Automatic switching driven on a real desktop: each window focused in turn, a few rounds, each
// focus waited for until its profile's switch has finished. The time from the focus request to
// the finished switch is printed (median and longest), not asserted: timings are the benchmarks'
// business.

#include "../app/PostedWork.h"
#include "app/ProfileStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace keylume::test_support {

// switched: the switches as the hooks record them ("failed " before a failed one's profile).
// focus(i) asks the desktop to focus the window of profiles[i]; false when it could not.
inline void switchInTurn(PostedWork& owner, const std::vector<std::string>& switched,
                         ProfileStore& store, const std::vector<std::string>& profiles,
                         const std::function<bool(std::size_t)>& focus, const char* label) {
    using Clock = std::chrono::steady_clock;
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

} // namespace keylume::test_support
