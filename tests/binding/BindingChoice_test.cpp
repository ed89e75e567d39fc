/*
 * Checks how buildBinding turns a BindingChoice (a kind plus indexes into the macro library and
 * the device configuration) into a KeyBinding, and how choiceFromLibrary and choiceFromBinding
 * lead back to a choice. The fixture gives one media key, two combinations (the second without
 * keys) and one macro group of two steps. Index 0 therefore names something on every page, while
 * index 1 on the media and macro pages names nothing. An index that names nothing gives no
 * binding, and a source that can no longer be found maps back to -1.
 */
#include "binding/BindingChoice.h"
#include "binding/MacroLibrary.h"
#include "config/DeviceConfig.h"

#include <gtest/gtest.h>

using namespace keylume;

namespace {

struct BindingChoiceTest : ::testing::Test {
    BindingChoiceTest() {
        config.loadFromBuffer(R"(<funkey><k name="Mute" code="c00e2"/></funkey>
            <combkey><k name="Copy" code="458976:50,458758:0"/><k name="Empty" code=""/></combkey>)");
        library.addGroup(); // "Group 0"; saving without a path fails harmlessly
        library.group(0)->addStep(0x70004, 1, 120, "A");
        library.group(0)->addStep(0x70004, 0, 10, "A");
    }
    DeviceConfig config;
    MacroLibrary library;
};

} // namespace

TEST_F(BindingChoiceTest, EachPageMakesItsBinding) {
    // Besides the chosen key as its one step with zeros in the other fields, a single key binding
    // gets play Direct and repeat 1, and its group field holds "B", the name the test expects for
    // 0x70005.
    BindingChoice single{BindingKind::SingleKey};
    single.singleKey = 0x70005;
    auto b = buildBinding(0x70004, "A", single, library, config);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->code, 0x70004u);
    EXPECT_EQ(b->name, "A");
    EXPECT_EQ(b->play, PlayMode::Direct);
    EXPECT_EQ(b->repeat, 1u);
    EXPECT_EQ(b->group, "B");
    EXPECT_EQ(b->steps, (std::vector<MacroStep>{{0x70005, 0, 0, ""}}));

    BindingChoice media{BindingKind::MediaKey};
    b = buildBinding(0x70004, "A", media, library, config);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->type, BindingKind::MediaKey);
    EXPECT_EQ(b->group, "Mute");
    EXPECT_EQ(b->steps, (std::vector<MacroStep>{{0xC00E2, 0, 0, ""}}));

    // A combination: every key down, each 1 ms longer than configured, then every key up.
    BindingChoice combo{BindingKind::FunctionKey};
    // Default index 0 is "Copy": 458976:50 becomes a press with delay 51 and 458758:0 a press with
    // delay 1, while the releases keep the configured 50 and 0.
    b = buildBinding(0x70004, "A", combo, library, config);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->play, PlayMode::Count);
    EXPECT_EQ(b->repeat, 1u);
    EXPECT_EQ(b->group, "Copy");
    EXPECT_EQ(
        b->steps,
        (std::vector<MacroStep>{
            {458976, 1, 51, ""}, {458758, 1, 1, ""}, {458976, 0, 50, ""}, {458758, 0, 0, ""}}));

    // The fields run kind, play mode, repeat, group index; Toggle and 3 pass straight through to
    // the binding.
    BindingChoice macro{BindingKind::Macro, PlayMode::Toggle, 3, 0};
    b = buildBinding(0x70004, "A", macro, library, config);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->play, PlayMode::Toggle);
    EXPECT_EQ(b->repeat, 3u);
    EXPECT_EQ(b->group, "Group 0");
    EXPECT_EQ(b->steps, library.group(0)->steps); // a copy, kept when the group changes
}

TEST_F(BindingChoiceTest, NoBindingWhenTheChoiceNamesNothing) {
    // Media 1 and macro group 1 do not exist, function 1 is "Empty" with no keys, -1 is out of
    // range and kind 4 is no page; each gives no binding.
    BindingChoice media{BindingKind::MediaKey};
    media.media = 1;
    EXPECT_FALSE(buildBinding(1, "", media, library, config));
    BindingChoice combo{BindingKind::FunctionKey};
    combo.function = 1; // a combination without keys
    EXPECT_FALSE(buildBinding(1, "", combo, library, config));
    combo.function = -1;
    EXPECT_FALSE(buildBinding(1, "", combo, library, config));
    BindingChoice macro{BindingKind::Macro};
    macro.group = 1;
    EXPECT_FALSE(buildBinding(1, "", macro, library, config));
    EXPECT_FALSE(buildBinding(1, "", BindingChoice{static_cast<BindingKind>(4)}, library, config));
}

TEST_F(BindingChoiceTest, TheWindowTakesTheChoiceFromTheLibrary) {
    // Type 0 selects the macro page, as the resulting group "Group 0" shows; play mode, repeat and
    // group index are read from these library fields.
    library.type = 0;
    library.playModeValue = static_cast<int32_t>(PlayMode::UntilAnyKey);
    library.repeat = 4;
    library.currentGroup = 0;
    auto b = buildBinding(0x70039, "Caps Lock", choiceFromLibrary(library), library, config);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->play, PlayMode::UntilAnyKey);
    EXPECT_EQ(b->repeat, 4u);
    EXPECT_EQ(b->group, "Group 0");

    library.currentGroup = 1; // the current group does not exist
    EXPECT_FALSE(buildBinding(0x70039, "", choiceFromLibrary(library), library, config));
}

TEST_F(BindingChoiceTest, ABindingLeadsBackToTheChoiceThatMadeIt) {
    library.addGroup();
    library.group(1)->addStep(0x70005, 1, 0, "B");
    BindingChoice macro{BindingKind::Macro, PlayMode::Toggle, 3, 1};
    BindingChoice single{BindingKind::SingleKey};
    single.singleKey = 0x700E1;
    BindingChoice media{BindingKind::MediaKey};
    BindingChoice combo{BindingKind::FunctionKey};
    // Rebuilding from the recovered choice must give an equal binding; the macro uses group 1, so
    // a fall back to index 0 would fail the check.
    for (const BindingChoice& made : {macro, single, media, combo}) {
        SCOPED_TRACE(static_cast<int>(made.kind));
        const auto binding = buildBinding(0x70004, "A", made, library, config);
        ASSERT_TRUE(binding);
        const BindingChoice back = choiceFromBinding(*binding, library, config);
        EXPECT_EQ(back.kind, made.kind);
        EXPECT_EQ(buildBinding(0x70004, "A", back, library, config), binding);
    }
}

TEST_F(BindingChoiceTest, WhatTheLibraryOrConfigurationNoLongerHoldsIsMinusOne) {
    // Two groups of one name: the one with the binding's steps is the binding's.
    library.addGroup();
    library.renameGroup(1, "Group 0");
    library.group(1)->addStep(0x70005, 1, 0, "B");
    KeyBinding macro{0x70004, BindingKind::Macro, PlayMode::Count,        1,
                     "A",     "Group 0",          library.group(1)->steps};
    // The steps match only the second group of that name, so the lookup prefers index 1 over the
    // first match by name.
    EXPECT_EQ(choiceFromBinding(macro, library, config).group, 1);
    macro.steps.clear(); // steps edited since: the first of the name
    EXPECT_EQ(choiceFromBinding(macro, library, config).group, 0);
    macro.group = "Gone";
    EXPECT_EQ(choiceFromBinding(macro, library, config).group, -1);

    // The name "Mute" is configured, but with code c00e2, not 0xC00E9; a matching name alone does
    // not recover the media index.
    KeyBinding media{0x70004, BindingKind::MediaKey, PlayMode::Direct, 1, "A",
                     "Mute",  {{0xC00E9, 0, 0, ""}}};
    EXPECT_EQ(choiceFromBinding(media, library, config).media, -1);
    KeyBinding combo{0x70004, BindingKind::FunctionKey, PlayMode::Count, 1, "A", "Paste", {}};
    EXPECT_EQ(choiceFromBinding(combo, library, config).function, -1);
}
