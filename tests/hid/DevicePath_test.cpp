#include "hid/DevicePath.h"

#include <gtest/gtest.h>

using namespace keylume;

namespace {

struct PathCase {
    const char* path;
    std::optional<DevicePathFields> expected;
};

} // namespace

TEST(DevicePath, ReadsTheFieldsWhereverThePatternStands) {
    const PathCase cases[] = {
        {R"(\\?\hid#vid_1234&pid_5678&mi_01&col02#7&1f&0&0001#{4d1e55b2-f16f-11cf-88cb-001111000030})",
         DevicePathFields{0x1234, 0x5678, 1, 2}},
        {R"(\\?\HID#VID_1234&PID_5678&MI_00#8&2B&0&0000#{4D1E55B2-F16F-11CF-88CB-001111000030})",
         DevicePathFields{0x1234, 0x5678, 0, -1}},
        {"hid#vid_1234&pid_5678#", DevicePathFields{0x1234, 0x5678, -1, -1}},
        // Hexadecimal fields in either case.
        {"HID#VID_1209&PID_0001&MI_12&COL0A#x", DevicePathFields{0x1209, 0x0001, 18, 10}},
        // A collection without an interface number.
        {"hid#vid_1234&pid_5678&col01#x", DevicePathFields{0x1234, 0x5678, -1, 1}},
        // The revision is skipped, the fields after it still read.
        {"hid#vid_1234&pid_5678&rev_0110&mi_03#x", DevicePathFields{0x1234, 0x5678, 3, -1}},
        // A field of other letters reads as the digits before them.
        {"hid#vid_12zz&pid_zzzz&mi_1x#x", DevicePathFields{0x12, 0, 1, -1}},
        // A broken first occurrence does not hide a later complete one.
        {"hid#vid_12&pid_34 then hid#vid_abcd&pid_0001&mi_02", DevicePathFields{0xABCD, 1, 2, -1}},
        // Optional fields that are cut short are not read.
        {"hid#vid_1234&pid_5678&mi_1", DevicePathFields{0x1234, 0x5678, -1, -1}},
        // Not HID interfaces: a USB device, a volume, a short id, nothing at all.
        {R"(\\?\USB#VID_1209&PID_0001#5&1b&0&2#{a5dcbf10-6530-11d2-901f-00c04fb951ed})",
         std::nullopt},
        {R"(\\?\STORAGE#Volume#{53f5630d-b6bf-11d0-94f2-00a0c91efb8b})", std::nullopt},
        {"hid#vid_123&pid_5678", std::nullopt},
        {"hid#vid_1234&pid_56", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseDevicePath(c.path), c.expected) << c.path;
}

TEST(DevicePath, NoticeAndEnumerationFormsOfOnePathAgree) {
    auto lower = parseDevicePath(R"(\\?\hid#vid_1209&pid_0001&mi_01&col02#7&2a&0&0002#{x})");
    auto upper = parseDevicePath(R"(\\?\HID#VID_1209&PID_0001&MI_01&COL02#7&2A&0&0002#{X})");
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower, upper);
}

TEST(DevicePath, FormattedPathsReadBack) {
    const DevicePathFields cases[] = {{0x1209, 0x0001, 1, 2},
                                      {0xDEED, 0xFEED, -1, -1},
                                      {0x0001, 0x0002, 0x12, -1},
                                      {0x1234, 0x5678, -1, 10}};
    for (const auto& fields : cases) {
        std::string path = formatDevicePath(fields, "hidraw7");
        EXPECT_EQ(parseDevicePath(path), fields) << path;
    }
    EXPECT_EQ(formatDevicePath({0x1209, 0x0001, 1, 2}, "hidraw3"),
              "hid#vid_1209&pid_0001&mi_01&col02#hidraw3");
}
