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

// What the system gets, step by step, and what detach() releases when the chord ends the grab.
// The chord's keys are typed at once like any other key: only the key completing the chord is
// kept back.
TEST(KeyRouter, ChordKeysGoOnAtOnceAndTheChordReleasesWhatWasForwarded) {
    const uint32_t kBs = 0x7002A, kEsc = 0x70029, kEnter = 0x70028;
    struct Case {
        const char* what;
        std::vector<uint32_t> list;
        std::vector<KeyChange> changes;
        std::vector<std::string> system; // "14+1": key 14 down, "14-0" up, "14*2" repeat
        bool panic;
        std::vector<uint16_t> detached; // released by detach() after the last change
    } cases[] = {
        {"a tap of Enter goes on as it happens",
         {},
         {key(KEY_ENTER, kEnter, 1), key(KEY_ENTER, kEnter, 0)},
         {"28+1", "28-0"},
         false,
         {}},
        {"a held Backspace goes on at once and repeats",
         {},
         {key(KEY_BACKSPACE, kBs, 1), key(KEY_BACKSPACE, kBs, 2), key(KEY_BACKSPACE, kBs, 0)},
         {"14+1", "14*2", "14-0"},
         false,
         {}},
        {"the whole chord: the first two typed, the last kept, both typed ones released",
         {},
         {key(KEY_BACKSPACE, kBs, 1), key(KEY_ESC, kEsc, 1), key(KEY_ENTER, kEnter, 1)},
         {"14+1", "1+1"},
         true,
         {KEY_ESC, KEY_BACKSPACE}},
        {"a withheld chord key still counts; other keys down are released too",
         {kBs},
         {key(KEY_BACKSPACE, kBs, 1), key(KEY_B, kB, 1), key(KEY_ESC, kEsc, 1),
          key(KEY_ENTER, kEnter, 1)},
         {"48+1", "1+1"},
         true,
         {KEY_ESC, KEY_B}},
        {"a chord key let go before the last one: no chord",
         {},
         {key(KEY_ESC, kEsc, 1), key(KEY_ENTER, kEnter, 1), key(KEY_ESC, kEsc, 0),
          key(KEY_BACKSPACE, kBs, 1)},
         {"1+1", "28+1", "1-0", "14+1"},
         false,
         {KEY_BACKSPACE, KEY_ENTER}},
    };
    for (const auto& c : cases) {
        KeyRouter router;
        router.setIntercepted(listOf(c.list));
        std::vector<std::string> system;
        bool panic = false;
        for (const auto& change : c.changes) {
            auto d = router.route(change, true);
            if (d.forward)
                system.push_back(std::to_string(change.keycode) + (change.value == 1   ? "+1"
                                                                   : change.value == 0 ? "-0"
                                                                                       : "*2"));
            panic |= d.panic;
        }
        EXPECT_EQ(system, c.system) << c.what;
        EXPECT_EQ(panic, c.panic) << c.what;
        std::vector<uint16_t> detached;
        for (const auto& k : router.detach()) {
            detached.push_back(k.keycode);
            EXPECT_EQ(k.value, 0) << c.what;
        }
        EXPECT_EQ(detached, c.detached) << c.what;
        // The real releases now reach the system directly, not through us again.
        for (const auto& change : c.changes)
            EXPECT_FALSE(
                router.route({change.keycode, 0, change.usagePage, change.usage}, false).forward)
                << c.what;
    }
}
