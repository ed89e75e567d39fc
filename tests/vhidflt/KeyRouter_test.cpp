#include "KeyRouter.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>
#include <string>
#include <vector>

using namespace keylume::vhidflt;

namespace {

InterceptSet listOf(std::vector<uint32_t> codes) {
    std::vector<uint8_t> bytes(1024, 0);
    for (size_t i = 0; i < codes.size(); ++i) {
        bytes[4 * i] = uint8_t(codes[i]);
        bytes[4 * i + 2] = uint8_t(codes[i] >> 16);
        bytes[4 * i + 3] = 2;
    }
    return InterceptSet::parse(bytes);
}

KeyChange key(uint16_t keycode, uint32_t usageCode, int32_t value) {
    return {keycode, value, uint8_t(usageCode >> 16), uint16_t(usageCode)};
}

constexpr uint32_t kA = 0x70004, kB = 0x70005;

} // namespace

TEST(InterceptSet, ParsesEntriesByPageAndLowUsageByte) {
    auto set = listOf({kA, 0xC0223});
    EXPECT_TRUE(set.contains(0x07, 0x04));
    EXPECT_TRUE(set.contains(0x0C, 0x0223));
    EXPECT_TRUE(set.contains(0x0C, 0x0023)); // the list carries only the low byte
    EXPECT_FALSE(set.contains(0x07, 0x05));
    EXPECT_TRUE(InterceptSet::parse(std::vector<uint8_t>(256, 0)).empty());
}

// Each step: a key change, whether the set is to change first, and what must happen.
TEST(KeyRouter, ReleaseAndRepeatsGoWhereThePressWent) {
    struct Step {
        KeyChange change;
        std::vector<uint32_t> listBefore; // {0}: keep the list as it is
        bool report, forward;
    };
    const std::vector<uint32_t> keep = {0};
    std::vector<Step> steps = {
        {key(KEY_A, kA, 1), {kA}, true, false}, // listed: withheld
        {key(KEY_A, kA, 2), {}, false, false},  // list emptied: its repeat is still withheld
        {key(KEY_A, kA, 0), keep, true, false}, // and so is its release
        {key(KEY_B, kB, 1), keep, true, true},  // unlisted: forwarded
        {key(KEY_B, kB, 2), {kB}, false, true}, // listed now: the held key still goes on
        {key(KEY_B, kB, 0), keep, true, true},
        {key(KEY_B, kB, 1), keep, true, false}, // a new press follows the new list
        {key(KEY_B, kB, 0), keep, true, false},
        {key(KEY_C, 0x70006, 0), keep, true, true}, // a release never pressed: let it through
    };
    KeyRouter router;
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].listBefore != keep)
            router.setIntercepted(listOf(steps[i].listBefore));
        auto d = router.route(steps[i].change, true);
        EXPECT_EQ(d.report, steps[i].report) << "step " << i;
        EXPECT_EQ(d.forward, steps[i].forward) << "step " << i;
        EXPECT_FALSE(d.panic);
    }
    EXPECT_FALSE(router.anyDown());
}

TEST(KeyRouter, NothingIsForwardedOrWithheldWithoutTheGrab) {
    KeyRouter router;
    router.setIntercepted(listOf({kA}));
    auto d = router.route(key(KEY_A, kA, 1), false);
    EXPECT_TRUE(d.report);
    EXPECT_FALSE(d.forward);
    // Grabbed meanwhile: the release is the system's own still.
    d = router.route(key(KEY_A, kA, 0), true);
    EXPECT_FALSE(d.forward);
}

TEST(KeyRouter, PanicChordFiresOnItsLastKeyAndDetachReleasesForwardedKeys) {
    KeyRouter router;
    router.setIntercepted(listOf({0x7002A})); // Backspace withheld: still counts
    EXPECT_FALSE(router.route(key(KEY_BACKSPACE, 0x7002A, 1), true).panic);
    EXPECT_FALSE(router.route(key(KEY_B, kB, 1), true).panic);
    EXPECT_FALSE(router.route(key(KEY_ESC, 0x70029, 1), true).panic);
    EXPECT_TRUE(router.route(key(KEY_ENTER, 0x70028, 1), true).panic);

    auto released = router.detach();
    std::vector<uint16_t> codes;
    for (auto& k : released) {
        codes.push_back(k.keycode);
        EXPECT_EQ(k.value, 0);
    }
    // Escape and Enter never reached the system: only B is released there.
    EXPECT_EQ(codes, (std::vector<uint16_t>{KEY_B}));
    EXPECT_EQ(released[0].usage, 0x05);
    // Their real releases now reach the system directly, not through us again.
    EXPECT_FALSE(router.route(key(KEY_B, kB, 0), false).forward);
}

// The chord's keys are held back while they may still become the chord; what the system gets
// in the end, step by step (forwarded presses first, then the change itself when forwarded).
TEST(KeyRouter, ChordKeysReachTheSystemOnlyWhenTheyAreNoChord) {
    const uint32_t kBs = 0x7002A, kEsc = 0x70029, kEnter = 0x70028;
    struct Case {
        const char* what;
        std::vector<KeyChange> changes;
        std::vector<std::string> system; // "14+1": key 14 down, "14-0" up, "14*2" repeat
        bool panic;
    } cases[] = {
        {"the whole chord: nothing",
         {key(KEY_BACKSPACE, kBs, 1), key(KEY_ESC, kEsc, 1), key(KEY_ENTER, kEnter, 1)},
         {},
         true},
        {"a tap goes on at its release",
         {key(KEY_ENTER, kEnter, 1), key(KEY_ENTER, kEnter, 0)},
         {"28+1", "28-0"},
         false},
        {"a held key goes on at its first repeat",
         {key(KEY_BACKSPACE, kBs, 1), key(KEY_BACKSPACE, kBs, 2), key(KEY_BACKSPACE, kBs, 0)},
         {"14+1", "14*2", "14-0"},
         false},
        {"another key sends the held ones first, in order",
         {key(KEY_ESC, kEsc, 1), key(KEY_ENTER, kEnter, 1), key(KEY_A, kA, 1)},
         {"1+1", "28+1", "30+1"},
         false},
        {"two chord keys, one released: that one alone goes",
         {key(KEY_ESC, kEsc, 1), key(KEY_ENTER, kEnter, 1), key(KEY_ESC, kEsc, 0)},
         {"1+1", "1-0"},
         false},
        {"a key already typed still makes the chord; it is released by detach",
         {key(KEY_BACKSPACE, kBs, 1), key(KEY_BACKSPACE, kBs, 2), key(KEY_ESC, kEsc, 1),
          key(KEY_ENTER, kEnter, 1)},
         {"14+1", "14*2"},
         true},
    };
    for (const auto& c : cases) {
        KeyRouter router;
        std::vector<std::string> system;
        bool panic = false;
        for (const auto& change : c.changes) {
            auto d = router.route(change, true);
            for (uint8_t i = 0; i < d.beforeCount; ++i)
                system.push_back(std::to_string(d.before[i].keycode) + "+1");
            if (d.forward)
                system.push_back(std::to_string(change.keycode) + (change.value == 1   ? "+1"
                                                                   : change.value == 0 ? "-0"
                                                                                       : "*2"));
            panic |= d.panic;
        }
        EXPECT_EQ(system, c.system) << c.what;
        EXPECT_EQ(panic, c.panic) << c.what;
    }
}
