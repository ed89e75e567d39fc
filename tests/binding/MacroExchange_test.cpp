/*
 * Covers moving macro groups in and out as text. macroGroupsXml writes groups as a standalone
 * document, and readMacroGroups parses one back or refuses it with a reason. freeGroupName and
 * FreeGroupNames pick names that clash with neither the library nor the groups being added, and
 * appendGroups adds imported groups to a MacroLibrary and saves it.
 */
#include "binding/MacroExchange.h"
#include "binding/MacroLibrary.h"

#include "support/SettingsFileFixture.h"

#include <gtest/gtest.h>

using namespace keylume;
using namespace keylume::test;

TEST(MacroExchange, ExportedGroupIsMacroXmlsOwnFormAndReadsBack) {
    TempFolder dir;
    MacroLibrary lib;
    lib.load(dir.path / "macro.xml");
    MacroGroup& group = lib.addGroup();
    // The ampersand and quotes in the name check that escaping survives the round trip.
    group.name = "Build & \"run\"";
    group.addStep(0x70004, 1, 120, "A");
    group.addStep(0x70004, 0, 0, "A");

    const std::string text = macroGroupsXml({group});
    // The same bytes as the library's own "macro" element.
    const std::string own = lib.toXml();
    // Everything from "<macro>" on must appear verbatim inside the library's toXml output, so an
    // exported group has the same bytes it has in macro.xml.
    EXPECT_NE(own.find(text.substr(text.find("<macro>"))), std::string::npos);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>\n<macro>", 0), 0u);

    const MacroGroupsRead read = readMacroGroups(text);
    ASSERT_TRUE(read.ok()) << read.error;
    ASSERT_EQ(read.groups.size(), 1u);
    EXPECT_EQ(read.groups[0], group);
}

TEST(MacroExchange, RefusesWhatIsNotAMacroFile) {
    const struct {
        const char* text;
        // Each reason is a fragment the error text must contain.
        const char* reason;
    } cases[] = {
        {"", "not an XML document"},
        {"hello", "not an XML document"},
        {"<macro><group name=\"a\">", "not an XML document"},
        {"<?xml version=\"1.0\"?>\n<record code=\"70004\" />", "another element"},
        {"<config type=\"0\" /><macro><group name=\"a\" /></macro>", "another element"},
        {"<macro />", "holds no macro"},
        {"<macro><item code=\"1\" /></macro>", "other than \"group\""},
        {"<macro><group name=\"a\"><step code=\"1\" /></group></macro>", "cannot be read"},
        {"<macro><group name=\"a\"><item code=\"-1\" /></group></macro>", "cannot be read"},
        {"<macro><group name=\"a\"><item delay=\"12x\" /></group></macro>", "cannot be read"},
        {"<macro><group name=\"a\"><item code=\"4294967296\" /></group></macro>", "cannot be read"},
    };
    // Empty, plain or truncated text is not XML. A "record" root, or a leading "config" element as
    // macro.xml itself has, counts as another element. A bad step, such as a "step" child, a
    // negative code, a "12x" delay or a code of 2^32, cannot be read. On every refusal the groups
    // list is empty.
    for (const auto& c : cases) {
        const MacroGroupsRead read = readMacroGroups(c.text);
        EXPECT_FALSE(read.ok()) << c.text;
        EXPECT_TRUE(read.groups.empty()) << c.text;
        EXPECT_NE(read.error.find(c.reason), std::string::npos) << c.text << " -> " << read.error;
    }
}

TEST(MacroExchange, FreeNamesAvoidTheLibraryAndTheGroupsBeingAdded) {
    TempFolder dir;
    MacroLibrary lib;
    lib.load(dir.path / "macro.xml");
    lib.addGroup(); // "Group 0"
    lib.renameGroup(0, "Build");
    EXPECT_EQ(freeGroupName(lib, "Copy"), "Copy");
    // "Build" is taken, so the suffix starts at " (2)". When "Build (2)" is also among the groups
    // being added, the next free name is " (3)".
    EXPECT_EQ(freeGroupName(lib, "Build"), "Build (2)");
    std::vector<MacroGroup> adding{{"Build (2)", {}}};
    EXPECT_EQ(freeGroupName(lib, "Build", adding), "Build (3)");
    // An empty wish falls back to "Group N" counted from the library's single group, giving "Group
    // 1".
    EXPECT_EQ(freeGroupName(lib, ""), "Group 1");
}

// An import names its groups one after another, each seeing those named before it: the same
// names as freeGroupName gives with the groups so far as alsoTaken.
TEST(MacroExchange, NamesTakenInTurnMatchFreeGroupName) {
    TempFolder dir;
    MacroLibrary lib;
    lib.load(dir.path / "macro.xml");
    lib.addGroup(); // "Group 0"
    lib.addGroup(); // "Group 1"
    lib.renameGroup(1, "Build");
    const std::vector<std::string> wanted = {
        "Build", "Build (3)", "Build", "Build", "", "Group 8", "", "", "Build (2)", "Copy", "Copy"};
    FreeGroupNames names(lib);
    std::vector<MacroGroup> added;
    for (const std::string& w : wanted) {
        const std::string expected = freeGroupName(lib, w, added);
        // Trace: the library holds "Group 0" and "Build". The fifth wish, empty, counts 2 library
        // plus 4 added groups and gets "Group 6". The seventh counts 2 plus 6, finds "Group 8"
        // taken and gets "Group 9". The wish "Build (2)", already taken, becomes "Build (2) (2)".
        EXPECT_EQ(names.take(w), expected) << w;
        added.push_back({expected, {}});
    }
    std::vector<std::string> got;
    for (const auto& g : added)
        got.push_back(g.name);
    EXPECT_EQ(got, (std::vector<std::string>{"Build (2)", "Build (3)", "Build (4)", "Build (5)",
                                             "Group 6", "Group 8", "Group 9", "Group 10",
                                             "Build (2) (2)", "Copy", "Copy (2)"}));
}

TEST(MacroLibrary, AppendGroupsKeepsThemAndSavesOnce) {
    TempFolder dir;
    MacroLibrary lib;
    lib.load(dir.path / "macro.xml");
    MacroGroup g{"Imported", {}};
    g.addStep(0x70005, 1, 5, "B");
    lib.appendGroups({g, {"Other", {}}});
    MacroLibrary again;
    // A fresh library that reads the file sees both groups, so appendGroups wrote them to disk
    // without any call to save().
    ASSERT_TRUE(again.load(dir.path / "macro.xml"));
    ASSERT_EQ(again.groupCount(), 2);
    EXPECT_EQ(again.groups()[0], g);
    EXPECT_EQ(again.groups()[1].name, "Other");
}
