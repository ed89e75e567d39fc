#include "platform/linux/HidrawIdentity.h"

#include "drivers/vhidev/VhidevReports.h"
#include "hid/HidInterfaces.h"
#include "platform/linux/LinuxHidBackend.h"
#include "platform/linux/UdevDeviceNotifier.h"

#include <gtest/gtest.h>

using namespace keylume;
using namespace keylume::platform;
using namespace keylume::platform::hidraw;

namespace {

// What hid_enumerate (0.13) listed: the keyboard (boot keyboard on hidraw2; a consumer collection
// with a nested one, and the command collection, on hidraw3), a Bluetooth mouse whose descriptor
// could not be read, and a record that is no hidraw node. Nested collections are listed like
// top-level ones. The virtual keyboard daemon's uhid device, on the virtual bus, is not listed.
const std::vector<HidapiRecord> kRecorded = {
    {"/dev/hidraw2", 0x1209, 0x0001, 0x0110, 0, 0x0001, 0x0006},
    {"/dev/hidraw3", 0x1209, 0x0001, 0x0110, 1, 0x000C, 0x0001},
    {"/dev/hidraw3", 0x1209, 0x0001, 0x0110, 1, 0x000C, 0x0080},
    {"/dev/hidraw3", 0x1209, 0x0001, 0x0110, 1, 0xFF00, 0x0002},
    {"/dev/hidraw7", 0x046D, 0xB342, 0x0001, -1, 0x0001, 0x0002},
    {"/dev/hidraw7", 0x046D, 0xB342, 0x0001, -1, 0x0001, 0x0001},
    {"/dev/usb/hiddev0", 0x1209, 0x0001, 0x0110, 1, 0xFF00, 0x0002},
};

// /sys/class/hidraw as the kernel showed it with the same devices: every node, whatever its bus.
const std::vector<SysfsNode> kSysfs = {
    {"hidraw2", "DRIVER=hid-generic\nHID_ID=0003:00001209:00000001\nHID_NAME=Keylume rig "
                "Stand-in keyboard\nHID_PHYS=usb-dummy_hcd.0-1/input0\n"},
    {"hidraw3", "DRIVER=hid-generic\nHID_ID=0003:00001209:00000001\n"},
    {"hidraw5", "DRIVER=hid-generic\nHID_ID=0006:0000DEED:0000FEED\nHID_NAME=Keylume virtual "
                "keyboard\nHID_PHYS=keylume-vhidev\nHID_UNIQ=\n"
                "MODALIAS=hid:b0006g0001v0000DEEDp0000FEED\n"},
    {"hidraw7", "HID_ID=0005:0000046D:0000B342\n"},
    {"hidraw8", "DRIVER=hid-generic\nHID_NAME=no ids\n"},
    {"hidraw9", "HID_ID=0006:00012345:00000001\n"}, // ids beyond 16 bits: no device
};

const uint8_t kCommandInterfaceDescriptor[] = {
    0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01,             // consumer control
    0x85, 0x03, 0x09, 0x80, 0xA1, 0x02,             //   report 3, nested logical collection
    0x75, 0x10, 0x95, 0x01, 0x81, 0x00, 0xC0, 0xC0, //   one 16-bit usage
    0x06, 0x00, 0xFF, 0x09, 0x02, 0xA1, 0x01,       // vendor collection
    0x85, 0x07, 0x75, 0x08, 0x95, 0x07,             //   report 7, 7 bytes
    0xB1, 0x02, 0x91, 0x02, 0xC0,                   //   as feature and as output
};

std::map<std::string, std::vector<CollectionCaps>> recordedDescriptors() {
    auto vhidev = vhidev::reportDescriptor();
    return {
        {"/dev/hidraw3",
         topLevelCollections(kCommandInterfaceDescriptor, sizeof kCommandInterfaceDescriptor)},
        {"/dev/hidraw5", topLevelCollections(vhidev.data(), vhidev.size())},
    };
}

class RecordedBackend : public HidBackend {
public:
    std::vector<HidEnumEntry> enumerate() override {
        return entriesFromHidapi(withUnlistedNodes(kRecorded, kSysfs), recordedDescriptors());
    }
    std::unique_ptr<HidHandle> open(const std::string&, uint32_t) override { return nullptr; }
};

} // namespace

TEST(HidrawIdentity, NumbersTopLevelCollectionsPerNodeAsTheSystemPathsDo) {
    auto entries = entriesFromHidapi(withUnlistedNodes(kRecorded, kSysfs), recordedDescriptors());
    std::vector<std::string> paths;
    for (const auto& e : entries)
        paths.push_back(e.path);
    EXPECT_EQ(paths, (std::vector<std::string>{
                         "hid#vid_1209&pid_0001&mi_00#hidraw2",
                         "hid#vid_1209&pid_0001&mi_01&col01#hidraw3",
                         "hid#vid_1209&pid_0001&mi_01&col02#hidraw3",
                         // No descriptor: hidapi's records, nested collection and all.
                         "hid#vid_046d&pid_b342&col01#hidraw7",
                         "hid#vid_046d&pid_b342&col02#hidraw7",
                         // Found through sysfs only, its collections from its descriptor.
                         "hid#vid_deed&pid_feed&col01#hidraw5",
                         "hid#vid_deed&pid_feed&col02#hidraw5",
                         "hid#vid_deed&pid_feed&col03#hidraw5",
                         "hid#vid_deed&pid_feed&col04#hidraw5",
                         "hid#vid_deed&pid_feed&col05#hidraw5",
                     }));
    ASSERT_EQ(entries.size(), 10u);
    EXPECT_EQ(entries[2].collectionNumber, 2);
    EXPECT_EQ(entries[2].interfaceNumber, 1);
    EXPECT_EQ(entries[2].versionNumber, 0x0110);
    EXPECT_EQ(entries[2].usagePage, 0xFF00);
    EXPECT_EQ(entries[2].usage, 0x02);
    EXPECT_EQ(entries[5].usagePage, 0xFF00); // the virtual keyboard's block collection
    EXPECT_EQ(entries[5].usage, 0x01);
    EXPECT_EQ(entries[5].interfaceNumber, -1);
    EXPECT_EQ(entries[9].usage, 0x80);
    EXPECT_EQ(entries[0].collectionNumber, -1);
    EXPECT_EQ(entries[3].interfaceNumber, -1);

    // The configured command interface is found and maps back to its node.
    RecordedBackend backend;
    auto found = findHidInterfaces(backend, {0x1209, {0x0001}, 1, 2});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].usagePage, 0xFF00);
    EXPECT_EQ(hidrawNodeOf(found[0].path), "/dev/hidraw3");
    // So is the virtual keyboard's block collection, on its own bus.
    found = findHidInterfaces(backend, {0xDEED, {0xFEED}, -1, 1});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(hidrawNodeOf(found[0].path), "/dev/hidraw5");
}

TEST(HidrawIdentity, OnlyAHidrawNodeIsEverOpened) {
    struct Case {
        const char* path;
        std::optional<std::string> node;
    } cases[] = {
        {"hid#vid_1209&pid_0001&mi_01&col02#hidraw3", "/dev/hidraw3"},
        {"HID#VID_1209&PID_0001&MI_01#hidraw12", "/dev/hidraw12"},
        {"hid#vid_1209&pid_0001#hidraw", std::nullopt},
        {"hid#vid_1209&pid_0001#hidraw3/../../etc/passwd", std::nullopt},
        {"hid#vid_1209&pid_0001#../hidraw3", std::nullopt},
        {"hid#vid_1209&pid_0001#/dev/sda", std::nullopt},
        {"hidraw3", std::nullopt},
        {R"(\\?\hid#vid_1209&pid_0001&mi_01&col02#7&2a&0&0002#{4d1e55b2-f16f-11cf-88cb-001111000030})",
         std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hidrawNodeOf(c.path), c.node) << c.path;

    LinuxHidBackend backend;
    EXPECT_EQ(backend.open("hid#vid_1209&pid_0001#../null", kReadWriteShared), nullptr);
    EXPECT_EQ(backend.open("hid#vid_1209&pid_0001#hidraw999999", kReadWriteShared), nullptr);
}

TEST(HidrawIdentity, UdevEventsBecomeNotices) {
    const std::string usbDevpath =
        "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.1/0003:1209:0001.0005/hidraw/hidraw3";
    struct Case {
        const char* what;
        UdevRecord record;
        std::optional<DeviceNotice> notice;
    } cases[] = {
        {"arrival with the parents' properties",
         {"add", usbDevpath, "hidraw3", "0003:00001209:00000001", "01"},
         DeviceNotice{DeviceNotice::Kind::Arrival, "hid#vid_1209&pid_0001&mi_01#hidraw3"}},
        {"removal with the parents gone",
         {"remove", usbDevpath, "hidraw3", "", ""},
         DeviceNotice{DeviceNotice::Kind::Removal, "hid#vid_1209&pid_0001&mi_01#hidraw3"}},
        {"an interface name in DEVPATH is decimal",
         {"add", "/devices/pci0000:00/usb3/3-1/3-1.4/3-1.4:1.12/0003:1209:0001.0009/hidraw/hidraw8",
          "hidraw8", "", ""},
         DeviceNotice{DeviceNotice::Kind::Arrival, "hid#vid_1209&pid_0001&mi_0c#hidraw8"}},
        {"the virtual keyboard on uhid has no USB interface",
         {"add", "/devices/virtual/misc/uhid/0006:DEED:FEED.000A/hidraw/hidraw5", "hidraw5",
          "0006:0000DEED:0000FEED", ""},
         DeviceNotice{DeviceNotice::Kind::Arrival, "hid#vid_deed&pid_feed#hidraw5"}},
        {"a Bluetooth device",
         {"remove",
          "/devices/pci0000:00/0000:00:14.0/usb1/1-8/1-8:1.0/bluetooth/hci0/hci0:256/"
          "0005:046D:B342.0004/hidraw/hidraw7",
          "hidraw7", "", ""},
         DeviceNotice{DeviceNotice::Kind::Removal, "hid#vid_046d&pid_b342#hidraw7"}},
        {"ids that cannot be read",
         {"add", "/devices/odd/hidraw/hidraw4", "hidraw4", "", ""},
         DeviceNotice{DeviceNotice::Kind::Arrival, "hidraw#unknown#hidraw4"}},
        {"other actions",
         {"change", usbDevpath, "hidraw3", "0003:00001209:00000001", "01"},
         std::nullopt},
        {"not a hidraw node", {"add", "/devices/x/hidraw", "hidraw", "", ""}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto notice = noticeFromUdev(c.record);
        ASSERT_EQ(notice.has_value(), c.notice.has_value()) << c.what;
        if (notice) {
            EXPECT_EQ(notice->kind, c.notice->kind) << c.what;
            EXPECT_EQ(notice->path, c.notice->path) << c.what;
        }
    }
    // The attribute wins over the name when both are there.
    auto notice = noticeFromUdev({"add", usbDevpath, "hidraw3", "", "0a"});
    ASSERT_TRUE(notice);
    EXPECT_EQ(parseDevicePath(notice->path)->interfaceNumber, 10);
}

TEST(HidrawIdentity, ReadsTopLevelCollectionsOfAReportDescriptor) {
    auto caps = [](const CollectionCaps& c) {
        return std::vector<int>{c.usagePage, c.usage, c.inputReportLength, c.outputReportLength,
                                c.featureReportLength};
    };

    // The virtual keyboard daemon's own descriptor: report ids throughout.
    auto vhidev = vhidev::reportDescriptor();
    auto found = topLevelCollections(vhidev.data(), vhidev.size());
    ASSERT_EQ(found.size(), 5u);
    EXPECT_EQ(caps(found[0]), (std::vector<int>{0xFF00, 0x01, 0, 64, 0}));
    EXPECT_EQ(caps(found[1]), (std::vector<int>{0x01, 0x06, 34, 0, 0}));
    EXPECT_EQ(caps(found[2]), (std::vector<int>{0x01, 0x02, 5, 0, 0}));
    EXPECT_EQ(caps(found[3]), (std::vector<int>{0x0C, 0x01, 3, 0, 0}));
    EXPECT_EQ(caps(found[4]), (std::vector<int>{0x01, 0x80, 3, 0, 0}));

    // A boot keyboard (no report ids) and a command collection named by an extended usage, with
    // push and pop around a global that must not leak into the feature report.
    const uint8_t keyboard[] = {
        0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, // keyboard collection
        0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, // modifiers
        0x95, 0x01, 0x75, 0x08, 0x81, 0x01,                                     // reserved byte
        0x95, 0x05, 0x75, 0x01, 0x05, 0x08, 0x91, 0x02,                         // 5 LEDs
        0x95, 0x01, 0x75, 0x03, 0x91, 0x01,                                     // padding
        0x95, 0x06, 0x75, 0x08, 0x05, 0x07, 0x81, 0x00,                         // 6 keys
        0xC0, 0x0B, 0x02, 0x00, 0x00, 0xFF, 0xA1, 0x01, // usage 0xFF00:0002, collection
        0x85, 0x07, 0x75, 0x08, 0xA4, 0x95, 0x20, 0xB4, // report 7; push, count 32, pop
        0x95, 0x07, 0xB1, 0x02, 0x91, 0x02,             // 7 bytes feature and output
        0xC0,
    };
    found = topLevelCollections(keyboard, sizeof keyboard);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(caps(found[0]), (std::vector<int>{0x01, 0x06, 9, 2, 0}));
    EXPECT_EQ(caps(found[1]), (std::vector<int>{0xFF00, 0x02, 0, 8, 8}));

    // Cut inside an item: what came before is kept.
    found = topLevelCollections(keyboard, 7);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].usage, 0x06);
}

TEST(LinuxHidBackend, ListsOnlyPathsThatMapBackToTheirNode) {
    // Whatever this machine has (often nothing): every path parses and names a hidraw node.
    LinuxHidBackend backend;
    for (const auto& entry : backend.enumerate()) {
        EXPECT_TRUE(parseDevicePath(entry.path)) << entry.path;
        EXPECT_TRUE(hidrawNodeOf(entry.path)) << entry.path;
    }
}

TEST(UdevDeviceNotifier, StartsAndStopsWithoutNotices) {
    UdevDeviceNotifier notifier;
    notifier.setHandler([](const DeviceNotice&) {});
    notifier.setHandler(nullptr);
}
