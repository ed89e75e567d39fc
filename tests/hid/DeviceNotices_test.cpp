/*
 * Checks how device notices are matched to the configured keyboard. isKeyboardNotice reads vendor,
 * product, interface and collection from a notice path, compares them with a DeviceConfig and can
 * hand the read fields back. registerDeviceNotices installs a handler on a notifier. Every path is
 * tried both as an arrival and as a removal, and the expected answer is the same for both.
 */
#include "hid/DeviceNotices.h"

#include <gtest/gtest.h>

using namespace keylume;
using Kind = platform::DeviceNotice::Kind;

namespace {

// Builds a config from the four ids in vendor, product, interface, collection order. The tests
// pass -1 for interface or collection, and 0 for product, where any value should do.
DeviceConfig configured(int32_t vid, int32_t pid, int32_t mi, int32_t col) {
    DeviceConfig config;
    config.vendorId = vid;
    config.productId = pid;
    config.interfaceNumber = mi;
    config.collectionNumber = col;
    return config;
}

} // namespace

// The table expects upper- and lower-case paths to match alike. A path whose vendor and product
// read as zero, or that lacks the MI or COL part, passes on the parts it does have.
TEST(DeviceNotices, MatchOnlyTheConfiguredCommandInterface) {
    const DeviceConfig config = configured(0x1209, 0x0001, 1, 2);
    struct Case {
        const char* path;
        bool keyboard;
    } cases[] = {
        // Upper-case notice paths against ids written in lower case in config.xml.
        {R"(\\?\HID#VID_1209&PID_0001&MI_01&COL02#7&2A5F1C31&0&0002#{4D1E55B2-F16F-11CF-88CB-001111000030})",
         true},
        {R"(\\?\hid#vid_1209&pid_0001&mi_01&col02#x)", true},
        // The keyboard's other interfaces and collections.
        {R"(\\?\HID#VID_1209&PID_0001&MI_00#7&1&0&0000#{X})", false},
        {R"(\\?\HID#VID_1209&PID_0001&MI_01&COL01#7&1&0&0001#{X})", false},
        // Parts the path does not have are not compared.
        {R"(\\?\HID#VID_1209&PID_0001#x)", true},
        {R"(\\?\HID#VID_1209&PID_0001&COL02#x)", true},
        {R"(\\?\HID#VID_0000&PID_0000&MI_01#x)", true},
        // Other devices, and notices that are no HID interface.
        {R"(\\?\HID#VID_9999&PID_0001&MI_01&COL02#x)", false},
        {R"(\\?\HID#VID_1209&PID_0002&MI_01&COL02#x)", false},
        {R"(\\?\USB#VID_1209&PID_0001#5&1&0&2#{A5DCBF10-6530-11D2-901F-00C04FB951ED})", false},
        {R"(\\?\STORAGE#Volume#{53f5630d-b6bf-11d0-94f2-00a0c91efb8b})", false},
        {"", false},
    };
    // Both kinds go through the same check, so a removal is recognised by its path alone.
    for (const auto& c : cases) {
        EXPECT_EQ(isKeyboardNotice({Kind::Arrival, c.path}, config), c.keyboard) << c.path;
        EXPECT_EQ(isKeyboardNotice({Kind::Removal, c.path}, config), c.keyboard) << c.path;
    }
}

TEST(DeviceNotices, ConfiguredAnyValuesAcceptEveryValue) {
    const char* path = R"(\\?\HID#VID_1209&PID_0001&MI_01&COL02#x)";
    EXPECT_TRUE(isKeyboardNotice({Kind::Arrival, path}, configured(0x1209, 0x0001, -1, -1)));
    EXPECT_TRUE(isKeyboardNotice({Kind::Arrival, path}, configured(0x1209, 0, 1, 2)));
    // Interface -1 accepts the path's 01, but collection 3 differs from the path's 02, so one any
    // value does not excuse a mismatch in another field.
    EXPECT_FALSE(isKeyboardNotice({Kind::Arrival, path}, configured(0x1209, 0x0001, -1, 3)));
}

TEST(DeviceNotices, HandsBackThePathsFields) {
    DevicePathFields fields;
    EXPECT_FALSE(isKeyboardNotice({Kind::Arrival, R"(\\?\HID#VID_1209&PID_0001&MI_00#x)"},
                                  configured(0x1209, 0x0001, 1, 2), &fields));
    // The fields are filled even though the match fails: MI_00 reads as interface 0 and the
    // missing COL part as -1.
    EXPECT_EQ(fields, (DevicePathFields{0x1209, 0x0001, 0, -1}));
}

TEST(DeviceNotices, RegistrationNeedsANotifierAndAHandler) {
    struct Recorder : platform::DeviceNotifier {
        Handler handler;
        void setHandler(Handler h) override { handler = std::move(h); }
    } notifier;
    EXPECT_FALSE(registerDeviceNotices(nullptr, [](const platform::DeviceNotice&) {}));
    // A null handler is refused before anything reaches the notifier, so the recorder's stored
    // handler stays empty.
    EXPECT_FALSE(registerDeviceNotices(&notifier, nullptr));
    EXPECT_FALSE(notifier.handler);
    EXPECT_TRUE(registerDeviceNotices(&notifier, [](const platform::DeviceNotice&) {}));
    EXPECT_TRUE(notifier.handler);
}
