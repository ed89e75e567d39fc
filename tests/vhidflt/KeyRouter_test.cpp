#include "KeyRouter.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>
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
    EXPECT_EQ(codes, (std::vector<uint16_t>{KEY_ESC, KEY_ENTER, KEY_B}));
    EXPECT_EQ(released[2].usage, 0x05);
    // Their real releases now reach the system directly, not through us again.
    EXPECT_FALSE(router.route(key(KEY_B, kB, 0), false).forward);
}
