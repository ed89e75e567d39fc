// The engine's life with its monitor, and the dispatch while the window thread changes the table.

#include "EngineRig.h"

#include "binding/FilterControls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using namespace keylume;
using namespace keylume::test;
using namespace keylume::HidUsbFilter;

namespace {

std::vector<uint32_t> controlCodes(const sim::FakeFilter& filter) {
    std::vector<uint32_t> codes;
    for (const auto& c : filter.controls())
        codes.push_back(c.code);
    return codes;
}

} // namespace

TEST(BindingEngine, StartRegistersStartsTheMonitorAndSendsTheBoundKeysInTableOrder) {
    EngineRig rig({{"C", PlayMode::Direct, "+D"},
                   {"Vol", PlayMode::Count, "+B/1 -B/1", 1},
                   {"A", PlayMode{7}, ""}});
    ASSERT_TRUE(rig.started);
    EXPECT_TRUE(rig.monitor.isRunning());
    EXPECT_EQ(rig.monitor.listenerCount(), 2u); // the engine and the rig's sentinel
    EXPECT_EQ(controlCodes(rig.filter),
              (std::vector<uint32_t>{IOCTL_VHIDFLT_START1, IOCTL_VHIDFLT_START2,
                                     IOCTL_VHIDFLT_SET_KEYS}));
    auto list = rig.filter.interceptList();
    ASSERT_EQ(list.size(), kInterceptListBytes);
    EXPECT_EQ(std::vector<uint8_t>(list.begin(), list.begin() + 16),
              (std::vector<uint8_t>{0x06, 0, 0x07, 0x02, 0xE9, 0, 0x0C, 0x02, 0x04, 0, 0x07, 0x02,
                                    0, 0, 0, 0}));

    // After a change of the table the window sends the list again.
    ASSERT_TRUE(rig.table.remove(keyCode("C")));
    ASSERT_TRUE(rig.engine->sendInterceptList());
    list = rig.filter.interceptList();
    EXPECT_EQ(std::vector<uint8_t>(list.begin(), list.begin() + 12),
              (std::vector<uint8_t>{0xE9, 0, 0x0C, 0x02, 0x04, 0, 0x07, 0x02, 0, 0, 0, 0}));
}

TEST(BindingEngine, NothingIsSentBeforeStartOrWithoutTheFilterDevice) {
    EngineRig rig({{"A", PlayMode::Direct, "+B"}});
    BindingEngine loose(rig.table, rig.vhidev);
    EXPECT_FALSE(loose.sendInterceptList());

    sim::FakeFilter absent;
    absent.setPresent(false);
    FilterMonitor monitor(absent);
    BindingEngine engine(rig.table, rig.vhidev);
    EXPECT_TRUE(engine.start(monitor)); // the thread runs and waits for the device
    EXPECT_FALSE(engine.sendInterceptList());
    EXPECT_TRUE(absent.controls().empty());
}

TEST(BindingEngine, DestructionStopsThePlaybackReleasesEveryKeyAndLeavesTheMonitor) {
    EngineRig rig({{"A", PlayMode::UntilReplaced, "+B/20 +C/20 -B/20"}});
    ASSERT_TRUE(rig.key("A", true));
    ASSERT_TRUE(rig.waitForBlocks(2)); // B and C down
    ASSERT_TRUE(rig.engine->isPlaying());

    rig.engine.reset();
    EXPECT_EQ(rig.monitor.listenerCount(), 1u);
    EXPECT_TRUE(rig.monitor.isRunning());
    const auto blocks = rig.blocks();
    ASSERT_GE(blocks.size(), 6u);
    EXPECT_FALSE(blocks.back().state.anythingDown());
    // The last four blocks are the release of all four reports.
    std::string tail;
    for (size_t i = blocks.size() - 4; i < blocks.size(); ++i)
        tail += token(blocks[i]);
    EXPECT_EQ(tail, "k-mc-s");
}

TEST(BindingEngine, APlaybackRunsWithoutTheVirtualKeyboard) {
    EngineRig rig({{"A", PlayMode::Count, "+B/10 -B/10", 2}});
    rig.backend.detach(rig.device); // writes fail from now on
    const auto begin = Clock::now();
    ASSERT_TRUE(rig.key("A", true));
    ASSERT_TRUE(rig.waitUntilIdle());
    EXPECT_GE(Clock::now() - begin, 40ms); // the passes and their delays ran all the same
    EXPECT_TRUE(rig.blocks().empty());
}

// F bound Direct to D is pressed, then something changes under it before its release; the
// release lets go of D and of nothing else, whatever the table says by then.
struct ChangeWhileHeld {
    const char* name;
    std::function<void(EngineRig&)> change;
};

class HeldThroughAChange : public ::testing::TestWithParam<ChangeWhileHeld> {};

// Takes every key event, as the binding dialog does while it is open.
struct Consumer {
    int onKeyEvent(uint8_t, uint16_t, bool) { return 1; }
};

const ChangeWhileHeld kChangesWhileHeld[] = {
    {"ReloadBindsTheKeyElsewhere",
     [](EngineRig& rig) {
         writeFile(rig.folder / "record.xml", recordXml({{"F", PlayMode::Direct, "+E"}}));
         ASSERT_TRUE(rig.table.load(rig.folder / "record.xml"));
     }},
    {"ReloadWithoutTheBinding",
     [](EngineRig& rig) {
         writeFile(rig.folder / "record.xml", recordXml({{"G", PlayMode::Direct, "+E"}}));
         ASSERT_TRUE(rig.table.load(rig.folder / "record.xml"));
     }},
    {"ClearAll", [](EngineRig& rig) { rig.table.clearAll(); }},
    {"RemovedAndListSent",
     [](EngineRig& rig) {
         ASSERT_TRUE(rig.table.remove(keyCode("F")));
         rig.engine->sendInterceptList();
         rig.engine->stopPlayback();
     }},
    {"DialogTakesTheRelease",
     [](EngineRig& rig) {
         static Consumer dialog;
         rig.monitor.addListener(&dialog, &Consumer::onKeyEvent);
     }},
};

TEST_P(HeldThroughAChange, ReleaseLetsGoOfWhatThePressPressed) {
    EngineRig rig({{"F", PlayMode::Direct, "+D"}});
    ASSERT_TRUE(rig.key("F", true));
    ASSERT_TRUE(rig.waitForBlocks(1));
    GetParam().change(rig);
    ASSERT_TRUE(rig.key("F", false));
    ASSERT_TRUE(rig.waitForBlocks(2));
    EXPECT_EQ(rig.transcript(), "kDk-");
}

INSTANTIATE_TEST_SUITE_P(Cases, HeldThroughAChange, ::testing::ValuesIn(kChangesWhileHeld),
                         [](const auto& info) { return std::string(info.param.name); });

// Two keys on one target hold it as a keyboard would: until both are up. A release of a key
// whose press did nothing here (it came before the binding) lets go of nothing.
TEST(BindingEngine, ATargetHeldByTwoKeysStaysDownUntilBothAreUp) {
    EngineRig rig({{"F", PlayMode::Direct, "+D"}, {"G", PlayMode::Direct, "+D"}});
    for (const char* step : {"+F", "+G", "-F", "-G"})
        ASSERT_TRUE(rig.key(step + 1, step[0] == '+'));
    ASSERT_TRUE(rig.waitForBlocks(3));
    EXPECT_EQ(rig.transcript(), "kDkDk-");

    // F is pressed while unbound and bound to D before its release, while H holds D.
    writeFile(rig.folder / "record.xml", recordXml({{"H", PlayMode::Direct, "+D"}}));
    ASSERT_TRUE(rig.table.load(rig.folder / "record.xml"));
    ASSERT_TRUE(rig.key("F", true));
    ASSERT_TRUE(rig.key("H", true));
    writeFile(rig.folder / "record.xml",
              recordXml({{"F", PlayMode::Direct, "+D"}, {"H", PlayMode::Direct, "+D"}}));
    ASSERT_TRUE(rig.table.load(rig.folder / "record.xml"));
    ASSERT_TRUE(rig.key("F", false));
    ASSERT_TRUE(rig.key("H", false));
    ASSERT_TRUE(rig.waitForBlocks(5));
    EXPECT_EQ(rig.transcript(), "kDkDk-kDk-");
}

// The window thread replaces and removes bindings while the monitor thread dispatches presses of
// those keys and playbacks start and stop. Run under ThreadSanitizer.
TEST(BindingEngine, DispatchWhileTheWindowThreadChangesTheTable) {
    EngineRig rig({{"A", PlayMode::Direct, "+B"},
                   {"C", PlayMode::Count, "+D/1 -D/1", 2},
                   {"E", PlayMode::Toggle, "+F/1 -F/1"}});
    auto direct = [](const char* key, const char* target) {
        KeyBinding b;
        b.code = keyCode(key);
        b.play = PlayMode::Direct;
        b.addStep(keyCode(target), 1, 0);
        return b;
    };
    std::atomic<bool> done{false};
    std::thread window([&] {
        const PlayMode modes[] = {PlayMode::Direct, PlayMode::WhileHeld, PlayMode::Count,
                                  PlayMode::UntilAnyKey};
        for (int i = 0; !done.load(); ++i) {
            KeyBinding b;
            b.code = keyCode(i % 2 ? "C" : "E");
            b.play = modes[i % 4];
            b.repeat = 1;
            b.addStep(keyCode("G"), 1, 1);
            b.addStep(keyCode("G"), 0, 1);
            rig.table.set(b);
            if (i % 3 == 0)
                rig.table.remove(keyCode("A"));
            else if (i % 3 == 1)
                rig.table.set(direct("A", "B"));
            rig.engine->sendInterceptList();
            if (i % 50 == 0)
                rig.engine->stopPlayback();
            std::this_thread::sleep_for(100us);
        }
    });
    for (int i = 0; i < 150; ++i) {
        const char* name = i % 3 == 0 ? "A" : i % 3 == 1 ? "C" : "E";
        ASSERT_TRUE(rig.key(name, true));
        ASSERT_TRUE(rig.key(name, false));
    }
    done.store(true);
    window.join();
    rig.engine->stopPlayback();
    EXPECT_FALSE(rig.engine->isPlaying());
    // Every key is up: playbacks released theirs, and each release let go of what its press
    // pressed, however the table changed between the two.
    EXPECT_FALSE(rig.device->state().anythingDown()) << rig.transcript();
}
