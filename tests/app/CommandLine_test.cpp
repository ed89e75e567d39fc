/*
 * Tests parseGuiCommandLine by feeding it argument lists and checking the flags, folder and error
 * text of the result it returns; each table case prints its arguments on failure, so a broken row
 * can be told from the others.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

using keylume::parseGuiCommandLine;

// "-hid" counts only when it is spelled exactly in lower case and no stray word follows: "-HID"
// and "-hidden" leave hidden false, and a trailing "x" clears it. "--simulate" is read wherever it
// stands.
TEST(GuiCommandLine, HiddenOnlyForExactlyMinusHid) {
    struct Case {
        std::vector<std::string> args;
        bool hidden;
        bool simulate;
    } cases[] = {
        {{"-hid"}, true, false},
        {{"--simulate", "-hid"}, true, true},
        {{"-hid", "--simulate"}, true, true},
        {{"-HID"}, false, false},
        {{"-hid", "x"}, false, false},
        {{"-hidden"}, false, false},
        {{}, false, false},
        {{"--simulate"}, false, true},
    };
    for (const auto& c : cases) {
        auto cl = parseGuiCommandLine(c.args);
        EXPECT_EQ(cl.hidden, c.hidden) << testing::PrintToString(c.args);
        EXPECT_EQ(cl.simulate, c.simulate) << testing::PrintToString(c.args);
    }
    // A folder value with a space stays one path, and the "-hid" after it still sets hidden. trace
    // stays false unless "--trace" is given.
    auto cl = parseGuiCommandLine({"--folder", "/tmp/a b", "-hid"});
    EXPECT_EQ(cl.folder, std::filesystem::path("/tmp/a b"));
    EXPECT_TRUE(cl.hidden);
    EXPECT_FALSE(cl.trace);
    cl = parseGuiCommandLine({"--trace", "-hid"});
    EXPECT_TRUE(cl.trace);
    EXPECT_TRUE(cl.hidden);
}

// --help and --version start nothing; an option the program does not know is an error, while
// the toolkit's own options pass through without disturbing "-hid".
TEST(GuiCommandLine, HelpVersionAndUnknownOptions) {
    struct Case {
        std::vector<std::string> args;
        bool help, version, hidden;
        std::string error;
    } cases[] = {
        {{"--help"}, true, false, false, ""},
        {{"-h", "--simulate"}, true, false, false, ""},
        {{"--version"}, false, true, false, ""},
        {{"--hlep"}, false, false, false, "unknown option \"--hlep\""},
        {{"-hidden"}, false, false, false, "unknown option \"-hidden\""},
        {{"--simulate", "-x"}, false, false, false, "unknown option \"-x\""},
        {{"--folder"}, false, false, false, "--folder needs a folder"},
        {{"-platform", "offscreen", "-hid"}, false, false, true, ""},
        {{"-hid", "-reverse"}, false, false, true, ""},
    };
    // Each row checks help, version, hidden and error together. The error is empty whenever
    // parsing succeeds, and a help request turns off hidden even when other options follow.
    for (const auto& c : cases) {
        auto cl = parseGuiCommandLine(c.args);
        EXPECT_EQ(cl.help, c.help) << testing::PrintToString(c.args);
        EXPECT_EQ(cl.version, c.version) << testing::PrintToString(c.args);
        EXPECT_EQ(cl.hidden, c.hidden) << testing::PrintToString(c.args);
        EXPECT_EQ(cl.error, c.error) << testing::PrintToString(c.args);
    }
}
