#include "drivers/vhidev/VhidevReports.h"

namespace keylume::vhidev {
namespace {

constexpr uint8_t kDescriptor[] = {
    // Vendor collection: the program writes 64-byte blocks here (report id 5 + 63 bytes).
    0x06, 0x00, 0xFF, // Usage Page (0xFF00)
    0x09, 0x01,       // Usage (0x01)
    0xA1, 0x01,       // Collection (Application)
    0x85, 0x05,       //   Report ID (5)
    0x09, 0x01,       //   Usage (0x01)
    0x15, 0x00,       //   Logical Minimum (0)
    0x26, 0xFF, 0x00, //   Logical Maximum (255)
    0x75, 0x08,       //   Report Size (8)
    0x95, 0x3F,       //   Report Count (63)
    0x91, 0x02,       //   Output (Data, Variable, Absolute)
    0xC0,             // End Collection

    // Keyboard: input report 1, reserved byte then one bit per usage 0x00-0xFF.
    0x05, 0x01,       // Usage Page (Generic Desktop)
    0x09, 0x06,       // Usage (Keyboard)
    0xA1, 0x01,       // Collection (Application)
    0x85, 0x01,       //   Report ID (1)
    0x75, 0x08,       //   Report Size (8)
    0x95, 0x01,       //   Report Count (1)
    0x81, 0x01,       //   Input (Constant)
    0x05, 0x07,       //   Usage Page (Keyboard/Keypad)
    0x19, 0x00,       //   Usage Minimum (0x00)
    0x2A, 0xFF, 0x00, //   Usage Maximum (0xFF)
    0x15, 0x00,       //   Logical Minimum (0)
    0x25, 0x01,       //   Logical Maximum (1)
    0x75, 0x01,       //   Report Size (1)
    0x96, 0x00, 0x01, //   Report Count (256)
    0x81, 0x02,       //   Input (Data, Variable, Absolute)
    0xC0,             // End Collection

    // Mouse: input report 2.
    0x05, 0x01, // Usage Page (Generic Desktop)
    0x09, 0x02, // Usage (Mouse)
    0xA1, 0x01, // Collection (Application)
    0x85, 0x02, //   Report ID (2)
    0x09, 0x01, //   Usage (Pointer)
    0xA1, 0x00, //   Collection (Physical)
    0x05, 0x09, //     Usage Page (Button)
    0x19, 0x01, //     Usage Minimum (1)
    0x29, 0x08, //     Usage Maximum (8)
    0x15, 0x00, //     Logical Minimum (0)
    0x25, 0x01, //     Logical Maximum (1)
    0x75, 0x01, //     Report Size (1)
    0x95, 0x08, //     Report Count (8)
    0x81, 0x02, //     Input (Data, Variable, Absolute)
    0x05, 0x01, //     Usage Page (Generic Desktop)
    0x09, 0x30, //     Usage (X)
    0x09, 0x31, //     Usage (Y)
    0x09, 0x38, //     Usage (Wheel)
    0x15, 0x81, //     Logical Minimum (-127)
    0x25, 0x7F, //     Logical Maximum (127)
    0x75, 0x08, //     Report Size (8)
    0x95, 0x03, //     Report Count (3)
    0x81, 0x06, //     Input (Data, Variable, Relative)
    0xC0,       //   End Collection
    0xC0,       // End Collection

    // Consumer control (media keys): input report 3, the usage that is down, 0 = none.
    0x05, 0x0C,       // Usage Page (Consumer)
    0x09, 0x01,       // Usage (Consumer Control)
    0xA1, 0x01,       // Collection (Application)
    0x85, 0x03,       //   Report ID (3)
    0x19, 0x00,       //   Usage Minimum (0x000)
    0x2A, 0xFF, 0x0F, //   Usage Maximum (0xFFF)
    0x15, 0x00,       //   Logical Minimum (0)
    0x26, 0xFF, 0x0F, //   Logical Maximum (0xFFF)
    0x75, 0x10,       //   Report Size (16)
    0x95, 0x01,       //   Report Count (1)
    0x81, 0x00,       //   Input (Data, Array, Absolute)
    0xC0,             // End Collection

    // System control (power, sleep, wake): input report 4; 0 lies below the range = none.
    0x05, 0x01,       // Usage Page (Generic Desktop)
    0x09, 0x80,       // Usage (System Control)
    0xA1, 0x01,       // Collection (Application)
    0x85, 0x04,       //   Report ID (4)
    0x19, 0x80,       //   Usage Minimum (0x80)
    0x29, 0xB7,       //   Usage Maximum (0xB7)
    0x16, 0x80, 0x00, //   Logical Minimum (0x80)
    0x26, 0xB7, 0x00, //   Logical Maximum (0xB7)
    0x75, 0x10,       //   Report Size (16)
    0x95, 0x01,       //   Report Count (1)
    0x81, 0x00,       //   Input (Data, Array, Absolute)
    0xC0,             // End Collection
};

} // namespace

std::span<const uint8_t> reportDescriptor() {
    return kDescriptor;
}

size_t inputReportSize(uint8_t id) {
    switch (id) {
    case 1:
        return 33;
    case 2:
        return 4;
    case 3:
    case 4:
        return 2;
    default:
        return 0;
    }
}

std::optional<std::vector<uint8_t>> blockToInputReport(std::span<const uint8_t> block) {
    if (block.size() < 2 || block[0] != kBlockReportId)
        return std::nullopt;
    const uint8_t id = block[1];
    const size_t n = inputReportSize(id);
    if (n == 0 || block.size() < 2 + n)
        return std::nullopt;
    std::vector<uint8_t> report;
    report.reserve(1 + n);
    report.push_back(id);
    report.insert(report.end(), block.begin() + 2, block.begin() + 2 + static_cast<long>(n));
    return report;
}

} // namespace keylume::vhidev
