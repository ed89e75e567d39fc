#include "app/CommandLine.h"

#include <gtest/gtest.h>

using keylume::parseGuiCommandLine;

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
    auto cl = parseGuiCommandLine({"--folder", "/tmp/a b", "-hid"});
    EXPECT_EQ(cl.folder, std::filesystem::path("/tmp/a b"));
    EXPECT_TRUE(cl.hidden);
    EXPECT_FALSE(cl.trace);
    cl = parseGuiCommandLine({"--trace", "-hid"});
    EXPECT_TRUE(cl.trace);
    EXPECT_TRUE(cl.hidden);
}
