// sway's IPC messages as sway 1.7 sent them (data/sway: window events and a window tree
// recorded from a headless sway with two terminals; the Xwayland event is the first focus event
// with the window properties sway gives an X11 program).

#include "platform/linux/sway/SwayIpc.h"
#include "support/FocusReports.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace keylume::platform;

namespace {

std::string readData(const std::string& name) {
    std::ifstream in(std::string(KEYLUME_TEST_DATA) + "/sway/" + name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

FocusedWindow app(std::string id) {
    return {"", std::move(id)};
}

} // namespace

TEST(SwayIpc, RecordedWindowEventsGiveTheFocusOnlyOnFocusChanges) {
    // focus Steam, title, new, title, focus third, close third, focus Steam
    const std::vector<std::string> events = lines(readData("window-events.txt"));
    ASSERT_EQ(events.size(), 7u);
    std::vector<std::optional<FocusedWindow>> got;
    for (const std::string& event : events) {
        const auto json = parseJson(event);
        ASSERT_TRUE(json) << event.substr(0, 80);
        got.push_back(swayFocusFromEvent(*json));
    }
    const std::vector<std::optional<FocusedWindow>> expected = {
        app("Steam"), std::nullopt, std::nullopt, std::nullopt,
        app("third"), std::nullopt, app("Steam")};
    EXPECT_EQ(got, expected);

    const auto xwayland = parseJson(readData("xwayland-focus.json"));
    ASSERT_TRUE(xwayland);
    EXPECT_EQ(swayFocusFromEvent(*xwayland), (FocusedWindow{"steamwebhelper", "steam"}));
}

TEST(SwayIpc, TheTreeGivesTheFocusedWindowOrAnEmptyWorkspace) {
    const auto tree = parseJson(readData("tree.json"));
    ASSERT_TRUE(tree);
    EXPECT_EQ(swayFocusInTree(*tree), app("Steam"));

    // A workspace with no window has the focus; a tree with nothing focused says nothing.
    const auto workspace = parseJson(R"({"type":"root","focused":false,"nodes":[
        {"type":"workspace","name":"2","focused":true,"nodes":[],"floating_nodes":[]}]})");
    ASSERT_TRUE(workspace);
    EXPECT_EQ(swayFocusInTree(*workspace), FocusedWindow{});
    const auto none = parseJson(R"({"focused":false,"nodes":[{"focused":false}]})");
    ASSERT_TRUE(none);
    EXPECT_EQ(swayFocusInTree(*none), std::nullopt);
    // A floating window counts too.
    const auto floating =
        parseJson(R"({"nodes":[{"nodes":[],"floating_nodes":[{"focused":true,"app_id":"mpv"}]}]})");
    ASSERT_TRUE(floating);
    EXPECT_EQ(swayFocusInTree(*floating), app("mpv"));
}

TEST(SwayIpc, MessagesAreFramedHoweverTheReadsSplitThem) {
    const std::string subscribe = encodeSwayMessage(kSwaySubscribe, R"(["window"])");
    // "i3-ipc", length 10, type 2 (little-endian here).
    EXPECT_EQ(subscribe, std::string("i3-ipc\x0a\0\0\0\x02\0\0\0[\"window\"]", 24));

    const std::string stream = encodeSwayMessage(kSwayWindowEvent, R"({"change":"focus"})") +
                               encodeSwayMessage(kSwayGetTree, "") + subscribe;
    for (std::size_t step : {std::size_t(1), std::size_t(5), std::size_t(14), stream.size()}) {
        SCOPED_TRACE(step);
        SwayMessageReader reader;
        std::vector<uint32_t> types;
        for (std::size_t at = 0; at < stream.size(); at += step) {
            reader.feed(std::string_view(stream).substr(at, step));
            while (auto message = reader.next())
                types.push_back(message->type);
        }
        EXPECT_EQ(types, (std::vector<uint32_t>{kSwayWindowEvent, kSwayGetTree, kSwaySubscribe}));
        EXPECT_FALSE(reader.broken());
    }

    // What is not sway's: a wrong magic (seen at its first byte), a length beyond the bound.
    SwayMessageReader wrong;
    wrong.feed("HTTP/1.1");
    EXPECT_FALSE(wrong.next());
    EXPECT_TRUE(wrong.broken());
    SwayMessageReader early;
    early.feed("x");
    EXPECT_FALSE(early.next());
    EXPECT_TRUE(early.broken());
    std::string huge = encodeSwayMessage(kSwayGetTree, "");
    const uint32_t length = uint32_t(kSwayMaxPayload) + 1;
    huge.replace(6, 4, reinterpret_cast<const char*>(&length), 4);
    SwayMessageReader tooLong;
    tooLong.feed(huge);
    EXPECT_FALSE(tooLong.next());
    EXPECT_TRUE(tooLong.broken());
}

TEST(JsonValue, ReadsWhatCompositorsSendAndRefusesTheRest) {
    const auto value = parseJson(
        R"( {"a":"caf\u00e9 \ud83d\ude00\n","n":-1.5e2,"t":true,"z":null,"l":[1,{}],"a":"x"} )");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->text("a"), "caf\xc3\xa9 \xf0\x9f\x98\x80\n"); // the first of a repeated key
    EXPECT_EQ(value->find("n")->number, -150);
    EXPECT_TRUE(value->isTrue("t"));
    EXPECT_EQ(value->text("z"), "");
    EXPECT_EQ(value->find("l")->items.size(), 2u);
    EXPECT_EQ(value->text("missing"), "");

    const std::string deep =
        std::string(kJsonMaxDepth + 2, '[') + std::string(kJsonMaxDepth + 2, ']');
    for (const std::string bad : {"", "{", R"({"a":})", R"({"a":1,})", "[1 2]", R"("\ud83d")",
                                  R"("\x")", "\"a\nb\"", "tru", "{} {}", "1e", deep.c_str()})
        EXPECT_FALSE(parseJson(bad)) << bad.substr(0, 20);
}
