// Hyprland's event lines and its answer to "j/activewindow", as Hyprland sends them.

#include "platform/linux/hyprland/HyprlandEvents.h"
#include "support/FocusReports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace keylume::platform;

// Only "activewindow>>" lines give a focus. The class is the text before the first comma, so a
// title with commas is dropped whole, and a line without a comma is all class. An empty class
// gives an empty FocusedWindow, not nullopt, so "nothing focused" stays apart from "not a focus
// line"; activewindowv2 and other events give nullopt.
TEST(HyprlandEvents, ActiveWindowLinesGiveTheClass) {
    const struct {
        const char* line;
        std::optional<FocusedWindow> focused;
    } cases[] = {
        {"activewindow>>firefox,Mozilla Firefox", FocusedWindow{"", "firefox"}},
        {"activewindow>>org.gnome.Nautilus,Home, Documents",
         FocusedWindow{"", "org.gnome.Nautilus"}},
        {"activewindow>>,", FocusedWindow{}}, // nothing has the focus
        {"activewindow>>steam", FocusedWindow{"", "steam"}},
        {"activewindowv2>>55d0c1a2b3c0", std::nullopt},
        {"workspace>>2", std::nullopt},
        {"openwindow>>55d0c1a2b3c0,2,kitty,kitty", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hyprlandFocusFromLine(c.line), c.focused) << c.line;
}

TEST(HyprlandEvents, LinesAreCutHoweverTheReadsSplitThem) {
    HyprlandLineReader reader;
    std::vector<std::string> lines;
    // The reader keeps the tail after the last newline: "activewin" joins "dow>>kitty,~", a second
    // newline right after yields an empty line, and "end", never ended, is not returned.
    for (const char* piece : {"workspace>>2\nactivewin", "dow>>kitty,~", "\n", "\nend"})
        for (std::string& line : reader.feed(piece))
            lines.push_back(std::move(line));
    EXPECT_EQ(lines, (std::vector<std::string>{"workspace>>2", "activewindow>>kitty,~", ""}));

    // A line beyond the bound is passed over whole; the next one is read.
    HyprlandLineReader bounded;
    // This line is longer than kHyprlandMaxLine and is fed in two reads, neither of which yields
    // anything; the newline that ends it drops it, and the line after is read normally.
    const std::string huge = "activewindow>>" + std::string(kHyprlandMaxLine, 'x');
    EXPECT_TRUE(bounded.feed(huge.substr(0, 100)).empty());
    EXPECT_TRUE(bounded.feed(huge.substr(100)).empty());
    EXPECT_EQ(bounded.feed("\nactivewindow>>kitty,t\n"),
              (std::vector<std::string>{"activewindow>>kitty,t"}));
}

TEST(HyprlandEvents, TheActiveWindowAnswerAndTheSocketFolders) {
    EXPECT_EQ(
        hyprlandFocusFromReply(
            R"({"address": "0x55d0c1a2b3c0", "class": "kitty", "title": "~", "initialClass": "kitty"})"),
        (FocusedWindow{"", "kitty"}));
    // As with event lines, "{}" means nothing is focused, while text that is not the expected JSON
    // gives nullopt.
    EXPECT_EQ(hyprlandFocusFromReply("{}"), FocusedWindow{});
    EXPECT_EQ(hyprlandFocusFromReply("unknown request"), std::nullopt);
    EXPECT_EQ(hyprlandFocusFromReply(""), std::nullopt);

    EXPECT_EQ(hyprlandSocketFolders("/run/user/1000", "abc_1_2"),
              (std::vector<std::string>{"/run/user/1000/hypr/abc_1_2", "/tmp/hypr/abc_1_2"}));
    EXPECT_EQ(hyprlandSocketFolders("", "abc"), (std::vector<std::string>{"/tmp/hypr/abc"}));
    // Signatures that are empty, "..", or hold a slash give no folder at all.
    for (const char* signature : {"", "..", "../../etc", "a/b"})
        EXPECT_TRUE(hyprlandSocketFolders("/run/user/1000", signature).empty()) << signature;
}
