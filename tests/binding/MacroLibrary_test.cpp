/*
 * Exercises MacroLibrary and MacroGroup: loading a macro file into settings and groups, and saving
 * it back byte for byte. It also checks that failed loads leave the state alone, that group edits
 * save the file at once while reset does not, and that step moves and removals check their bounds.
 */
#include "binding/MacroLibrary.h"

#include "support/SettingsFileFixture.h"

#include <gtest/gtest.h>

using namespace keylume;
using namespace keylume::test;

namespace {

std::vector<std::string> groupNames(const MacroLibrary& lib) {
    std::vector<std::string> out;
    for (const auto& g : lib.groups())
        out.push_back(g.name);
    return out;
}

std::vector<uint32_t> stepCodes(const MacroGroup& g) {
    std::vector<uint32_t> out;
    for (const auto& s : g.steps)
        out.push_back(s.code);
    return out;
}

} // namespace

TEST(MacroLibrary, LoadsLenientlyAndSavesTheExactFile) {
    TempFolder dir;
    MacroLibrary lib;
    // Set before the load to show that a field absent from the file keeps its value.
    lib.playModeValue = 6;
    ASSERT_TRUE(lib.load(fixture("macro_in.xml")));

    EXPECT_EQ(lib.type, -1);
    EXPECT_EQ(lib.repeat, 0); // missing from "config": 0, not the default 1
    EXPECT_EQ(lib.delayMode, 1);
    EXPECT_EQ(lib.fixedDelay, 25);
    EXPECT_EQ(lib.singleKey, 458977u);
    EXPECT_EQ(lib.playModeIndex, 4);
    EXPECT_EQ(lib.playModeValue, 6); // not in the file
    ASSERT_EQ(lib.groupCount(), 3);
    // A step code written as "0x..." is not parsed as hex and reads as 0.
    EXPECT_EQ(stepCodes(*lib.group(0)),
              (std::vector<uint32_t>{0x000700E0, 0, 458758})); // "0x..": 0
    EXPECT_EQ(lib.group(1)->stepCount(), 0);
    // group(-1) returns the current group, which the file sets to index 1.
    EXPECT_EQ(lib.group(-1), lib.group(1)); // the current group

    // This load fails because the file does not exist yet. It still points the library at that
    // path and keeps the fixture's data, so save() writes that data there for the byte comparison.
    ASSERT_FALSE(lib.load(dir / "macro.xml"));
    ASSERT_TRUE(lib.save());
    EXPECT_EQ(readFile(dir / "macro.xml"), readFile(fixture("macro_expected.xml")));
}

TEST(MacroLibrary, SaveThenLoadGivesBackEverySetting) {
    TempFolder dir;
    MacroLibrary lib;
    ASSERT_FALSE(lib.load(dir / "macro.xml"));
    lib.type = 3;
    lib.repeat = 7;
    lib.fixedDelay = 33;
    lib.delayMode = 2;
    lib.media = 4;
    lib.function = 5;
    // As a signed 32-bit value, 0xFF000001 is -16777215.
    lib.singleKey = 0xFF000001; // beyond the signed range: written negative, read back whole
    lib.currentGroup = -1;
    lib.playModeIndex = 6;
    lib.addGroup().addStep(0x00070004, 1, 120, "A");
    ASSERT_TRUE(lib.save());

    MacroLibrary back;
    back.playModeValue = 8;
    ASSERT_TRUE(back.load(dir / "macro.xml"));
    EXPECT_EQ(back.toXml(), lib.toXml());
    EXPECT_EQ(back.singleKey, 0xFF000001u);
    EXPECT_EQ(back.currentGroup, -1);
    // playModeValue is not stored, so the loaded library keeps the 8 set before loading.
    EXPECT_EQ(back.playModeValue, 8);
    EXPECT_EQ(back.groups(), lib.groups());
    // Codes are written in decimal: 0x00070004 is 458756.
    EXPECT_NE(readFile(dir / "macro.xml").find("code=\"458756\""), std::string::npos);
}

TEST(MacroLibrary, WithoutConfigTheSettingsStayAndAFailedLoadChangesNothing) {
    TempFolder dir;
    MacroLibrary lib;
    lib.repeat = 9;
    lib.addGroup();
    writeFile(dir / "bad.xml", "<config repeat=\"1\"");
    EXPECT_FALSE(lib.load(dir / "bad.xml"));
    EXPECT_FALSE(lib.load(dir / "missing.xml"));
    // The path stays at missing.xml, the last real file tried. A missing file still sets the path,
    // but an empty path does not.
    EXPECT_FALSE(lib.load({}));
    EXPECT_EQ(lib.path(), dir / "missing.xml");
    EXPECT_EQ(lib.groupCount(), 1);

    writeFile(dir / "macro.xml", "<macro><group name=\"x\"/></macro>");
    ASSERT_TRUE(lib.load(dir / "macro.xml"));
    // A file with no config element replaces the groups but leaves repeat and the other settings
    // as they were.
    EXPECT_EQ(lib.repeat, 9);
    EXPECT_EQ(groupNames(lib), std::vector<std::string>{"x"});
}

TEST(MacroLibrary, AddGroupTakesTheFirstFreeNameFromTheCount) {
    struct Case {
        std::vector<std::string> existing;
        std::string added;
    } cases[] = {
        {{}, "Group 0"},
        {{"Group 0", "Group 1"}, "Group 2"},
        {{"Group 0", "Group 2"}, "Group 3"},
        {{"Group 0", "Group 1", "Group 3"}, "Group 4"},
        {{"group 1"}, "Group 1"},  // case-sensitive
        {{"Group 1 "}, "Group 1"}, // whole string
    };
    // Trace for {"Group 0", "Group 2"}: two groups make "Group 2" the first try, which is taken,
    // so "Group 3" is used.
    for (const auto& c : cases) {
        TempFolder dir;
        MacroLibrary lib;
        lib.load(dir / "macro.xml");
        for (const auto& name : c.existing)
            lib.addGroup().name = name;
        EXPECT_EQ(lib.addGroup().name, c.added);
        // addGroup saved the library.
        MacroLibrary saved;
        ASSERT_TRUE(saved.load(dir / "macro.xml"));
        EXPECT_EQ(saved.groups().back().name, c.added);
    }
}

TEST(MacroLibrary, GroupOperationsSaveOnlyWhenTheyChangeSomething) {
    TempFolder dir;
    MacroLibrary lib;
    lib.load(dir / "macro.xml");
    lib.addGroup();
    lib.addGroup();
    std::string before = readFile(dir / "macro.xml");

    // Index 2 is one past the last of the two groups. Index -1 is refused here, even though
    // group(-1) means the current group.
    EXPECT_FALSE(lib.removeGroup(2));
    EXPECT_FALSE(lib.removeGroup(-1));
    EXPECT_FALSE(lib.renameGroup(0, "Group 0")); // same name
    EXPECT_FALSE(lib.renameGroup(5, "x"));
    EXPECT_EQ(readFile(dir / "macro.xml"), before);
    EXPECT_EQ(lib.group(2), nullptr);

    EXPECT_TRUE(lib.renameGroup(0, "Copy"));
    lib.currentGroup = 1;
    // Removing leaves currentGroup at 1, which now points past the single remaining group, so
    // group(-1) returns nullptr.
    EXPECT_TRUE(lib.removeGroup(1));
    EXPECT_EQ(lib.currentGroup, 1); // left for the dialog to mend
    EXPECT_EQ(lib.group(-1), nullptr);
    MacroLibrary saved;
    ASSERT_TRUE(saved.load(dir / "macro.xml"));
    EXPECT_EQ(groupNames(saved), std::vector<std::string>{"Copy"});
}

TEST(MacroLibrary, ResetDoesNotSaveSoTheFileKeepsTheOldMacros) {
    TempFolder dir;
    MacroLibrary lib;
    lib.load(dir / "macro.xml");
    lib.repeat = 4;
    lib.addGroup();
    // reset restores the defaults (repeat 1, fixedDelay 10) and empties the groups in memory only;
    // the path is kept.
    lib.reset();
    EXPECT_EQ(lib.groupCount(), 0);
    EXPECT_EQ(lib.repeat, 1);
    EXPECT_EQ(lib.fixedDelay, 10);
    EXPECT_EQ(lib.path(), dir / "macro.xml");

    MacroLibrary restarted;
    ASSERT_TRUE(restarted.load(dir / "macro.xml"));
    EXPECT_EQ(groupNames(restarted), std::vector<std::string>{"Group 0"});
    EXPECT_EQ(restarted.repeat, 4);
}

TEST(MacroGroup, StepMovesStopAtTheEnds) {
    MacroGroup g;
    for (uint32_t code : {1u, 2u, 3u})
        g.addStep(code, 1, 0);

    // Moves refuse index 0 going up, the last index going down, and any index outside 0..2.
    EXPECT_FALSE(g.moveStepUp(0));
    EXPECT_FALSE(g.moveStepUp(3));
    EXPECT_FALSE(g.moveStepDown(2));
    EXPECT_FALSE(g.moveStepDown(-1));
    EXPECT_EQ(stepCodes(g), (std::vector<uint32_t>{1, 2, 3}));

    // Trace: up(2) swaps the last two steps, giving 1,3,2; down(0) then swaps the first two,
    // giving 3,1,2.
    EXPECT_TRUE(g.moveStepUp(2));
    EXPECT_EQ(stepCodes(g), (std::vector<uint32_t>{1, 3, 2}));
    EXPECT_TRUE(g.moveStepDown(0));
    EXPECT_EQ(stepCodes(g), (std::vector<uint32_t>{3, 1, 2}));

    // Out-of-range removals are ignored and leave the count at 3.
    g.removeStep(3);
    g.removeStep(-1);
    EXPECT_EQ(g.stepCount(), 3);
    EXPECT_EQ(g.step(3), nullptr);
    g.removeStep(1);
    EXPECT_EQ(stepCodes(g), (std::vector<uint32_t>{3, 2}));
    g.clearSteps();
    EXPECT_EQ(g.step(0), nullptr);
}
