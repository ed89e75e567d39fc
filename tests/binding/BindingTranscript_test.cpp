// Replayed key logs: each case loads a binding table, feeds key changes through the fake filter
// and the filter monitor into the engine, and matches every block the simulated virtual keyboard
// received against a pattern (token forms in EngineRig.h).
//
// Script words, run in order:
//   +A / -A   press / release key A, then wait until the engine has dispatched it
//   @20       wait 20 ms
//   #5        wait until 5 blocks have been written
//   stop      stopPlayback(), as the factory restore does
// After the script the case waits until no playback runs, so every script of an endless mode
// ends with what stops it.

#include "EngineRig.h"

#include <gtest/gtest.h>

#include <regex>

using namespace keylume;
using namespace keylume::test;

namespace {

struct Transcript {
    const char* name;
    std::vector<BindingSpec> bindings;
    const char* script;
    std::string expect; // regular expression over the tokens; spaces are ignored
    int minSpanMs = 0;  // least time from the key that starts the playback to the last block
    // The write of this block (from 1) hangs for stallMs; every later block still comes at
    // least minGapUs after the one before (half the steps' delay).
    size_t stallBlock = 0;
    int stallMs = 0;
    int minGapUs = 0;
};

const std::string kStepsBC = "+B/15 -B/15 +C/15 -C/15";
// Endless passes of kStepsBC stopped somewhere, then the release pass (B up, then C up): at least
// one whole pass, then the beginning of one, then the two release blocks.
const std::string kStoppedBC = "(kB k- kC k-)+ ( (kB (k-)?)? k- k- | kB k- kC kC k- )";

using PM = PlayMode;

const Transcript kTranscripts[] = {
    {"DirectAToB", {{"A", PM::Direct, "+B"}}, "+A @10 -A", "kB k-"},
    {"DirectConsumerKey", {{"A", PM::Direct, "+Vol"}}, "+A -A", "cE9 c-"},
    // Three passes of about 20 ms, then the release pass releases B once more.
    {"CountThree", {{"A", PM::Count, "+B/10 -B/10", 3}}, "+A -A", "(kB k-){3} k-", 60},
    {"CountZeroPlaysNothing", {{"A", PM::Count, "+B/10 -B/10", 0}}, "+A -A", ""},
    {"DelayZeroWaitsOneMs", {{"A", PM::Count, "+B -B", 2}}, "+A -A", "(kB k-){2} k-", 4},
    {"CountWithoutStepsPlaysNothing", {{"A", PM::Count, "", 3}}, "+A -A", ""},
    // A recorded media key plays as the media key, not as keyboard usage 0xE9.
    {"MacroStepOnConsumerPage", {{"A", PM::Count, "+Vol/10 -Vol/10", 1}}, "+A -A", "cE9 c- c-"},
    {"UnknownPlayModesDoNothing",
     {{"A", PlayMode{7}, "+B"}, {"C", PlayMode{0}, "+B/5 -B/5", 1}},
     "+A -A +C -C",
     ""},

    // The release of the bound key stops the passes within the current step.
    {"WhileHeld", {{"A", PM::WhileHeld, kStepsBC}}, "+A #5 -A", kStoppedBC},
    // An unbound key changes nothing while a playback runs.
    {"UnboundKeyDuringPlayback", {{"A", PM::WhileHeld, kStepsBC}}, "+A #3 +X -X #6 -A", kStoppedBC},
    {"WhileHeldWithoutStepsWaitsForRelease", {{"A", PM::WhileHeld, ""}}, "+A @20 -A", ""},

    // The second press stops the passes; a restart would never end.
    {"ToggleSecondPressStops", {{"A", PM::Toggle, kStepsBC}}, "+A -A #5 +A -A", kStoppedBC},
    {"ToggleReplacedByAnotherPlayback",
     {{"A", PM::Toggle, kStepsBC}, {"E", PM::Count, "+D/5 -D/5", 1}},
     "+A -A #5 +E -E",
     kStoppedBC + "kD k- k-"},

    // Pressing the bound key again changes nothing (a restart would release B and C mid-pass);
    // the press of E stops the playback and its Direct binding does not see it, so its release
    // has nothing to let go of.
    {"UntilOtherKeyStoppingPressNotDispatched",
     {{"A", PM::UntilOtherKey, kStepsBC}, {"E", PM::Direct, "+D"}},
     "+A -A #3 +A -A #6 +E -E",
     kStoppedBC},
    {"UntilAnyKeyStoppedByItsOwnKey",
     {{"A", PM::UntilAnyKey, kStepsBC}},
     "+A -A #5 +A -A",
     kStoppedBC},
    {"UntilAnyKeyStoppingPressNotDispatched",
     {{"A", PM::UntilAnyKey, kStepsBC}, {"E", PM::Direct, "+D"}},
     "+A -A #5 +E -E",
     kStoppedBC},
    // Once the factory restore has stopped it, the rules of the old playback are gone: the next
    // press is dispatched.
    {"UntilAnyKeyStoppedLeavesNoRuleBehind",
     {{"A", PM::UntilAnyKey, kStepsBC}, {"E", PM::Direct, "+D"}},
     "+A -A #5 stop +E -E",
     kStoppedBC + "kD k-"},

    // Neither releases nor other keys end it; the stop of the factory restore does.
    {"UntilReplacedRunsUntilStopped",
     {{"A", PM::UntilReplaced, kStepsBC}},
     "+A -A #3 +X -X #7 stop",
     kStoppedBC},
    {"UntilReplacedReplacedByAnotherPlayback",
     {{"A", PM::UntilReplaced, kStepsBC}, {"E", PM::Count, "+D/5 -D/5", 1}},
     "+A -A #5 +E -E",
     kStoppedBC + "kD k- k-"},

    // Both bindings of A act, in table order: the Direct one holds D while the macro plays.
    {"TwoBindingsOfOneKeyInTableOrder",
     {{"A", PM::Direct, "+D"}, {"A", PM::Count, "+B/5 -B/5", 1}},
     "+A #4 -A",
     "kD kBD kD kD k-"},
    // The release that stops the passes lets go of the Direct key as well.
    {"DirectAndWhileHeldOfOneKey",
     {{"A", PM::Direct, "+D"}, {"A", PM::WhileHeld, "+B/15 -B/15"}},
     "+A #3 -A",
     "kD (kBD kD)+ ( k- (kB)? k- | kBD kB (k-)? k- )"},
    // The later playback replaces the earlier, which may have pressed B before it was stopped
    // (and releases it if it ran at all).
    {"LaterPlaybackOfOneKeyReplacesEarlier",
     {{"A", PM::Count, "+B/50 -B/50", 1}, {"A", PM::Count, "+C/5 -C/5", 1}},
     "+A -A",
     "(kB)? (k-)? kC k- k-"},

    // After a late step the following steps keep at least 1 ms apart instead of catching up all
    // at once.
    {"StalledWriteKeepsStepsApart",
     {{"A", PM::Count, "+B/3 -B/3", 4}},
     "+A -A",
     "(kB k-){4} k-",
     0,
     2,
     40,
     1500},
    // A shorter stall is made up, each step still at least half its delay after the one before,
    // never all at once; 1 ms steps too.
    {"ShortStallIsMadeUpWithoutBurst",
     {{"A", PM::Count, "+B/2 -B/2", 8}},
     "+A -A",
     "(kB k-){8} k-",
     0,
     2,
     10,
     1000},
    {"ShortStallOfOneMsStepsIsMadeUpWithoutBurst",
     {{"A", PM::Count, "+B/1 -B/1", 8}},
     "+A -A",
     "(kB k-){8} k-",
     0,
     2,
     10,
     500},
};

class BindingTranscript : public ::testing::TestWithParam<Transcript> {};

std::string withoutSpaces(std::string s) {
    std::erase(s, ' ');
    return s;
}

} // namespace

TEST_P(BindingTranscript, Replay) {
    const Transcript& c = GetParam();
    EngineRig rig(c.bindings);
    ASSERT_TRUE(rig.started);
    if (c.stallBlock > 0)
        rig.stallWrite(c.stallBlock, std::chrono::milliseconds(c.stallMs));

    // No playback starts before its key: the least span of its blocks counts from here.
    const auto scriptStart = Clock::now();
    std::istringstream script(c.script);
    for (std::string word; script >> word;) {
        SCOPED_TRACE("at " + word + ", transcript so far " + rig.transcript());
        if (word == "stop")
            rig.engine->stopPlayback();
        else if (word[0] == '@')
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(word.substr(1))));
        else if (word[0] == '#')
            ASSERT_TRUE(rig.waitForBlocks(std::stoul(word.substr(1))));
        else
            ASSERT_TRUE(rig.key(word.substr(1), word[0] == '+'));
    }
    ASSERT_TRUE(rig.waitUntilIdle()) << rig.transcript();

    const auto blocks = rig.blocks();
    const std::string transcript = rig.transcript();
    EXPECT_TRUE(std::regex_match(transcript, std::regex(withoutSpaces(c.expect))))
        << "transcript: " << transcript << "\nexpected:   " << withoutSpaces(c.expect);
    ASSERT_FALSE(blocks.empty() ? false : blocks.back().state.anythingDown())
        << "keys left down: " << transcript;
    if (c.minSpanMs > 0) {
        ASSERT_FALSE(blocks.empty());
        EXPECT_GE(blocks.back().at - scriptStart, std::chrono::milliseconds(c.minSpanMs));
    }
    if (c.minGapUs > 0) {
        // Each block follows a step that waited (the release pass of these cases has one block).
        for (size_t i = 1; i < blocks.size(); ++i)
            EXPECT_GE(blocks[i].at - blocks[i - 1].at, std::chrono::microseconds(c.minGapUs))
                << "block " << i << " of " << transcript;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BindingTranscript, ::testing::ValuesIn(kTranscripts),
                         [](const auto& info) { return std::string(info.param.name); });
