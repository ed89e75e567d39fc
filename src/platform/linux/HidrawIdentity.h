#pragma once
// How hidraw nodes become the system's device paths, as pure functions over what hidapi, udev and
// report descriptors tell, so that they are tested on recorded data.
//
// Path form: "hid#vid_1209&pid_0001[&mi_01][&col02]#hidraw3". The part after the last '#' names
// the node (/dev/hidraw3); "&mi_" is the USB interface number (left out for devices that are not
// on USB); "&col" is the 1-based index of the top-level collection when the node has more than
// one, as the system numbers them. All collections of a node share it, so opening any of them
// opens the node.

#include "platform/DeviceNotifier.h"
#include "platform/HidBackend.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keylume::platform::hidraw {

// One top-level collection of a report descriptor, with its report lengths in bytes (report id
// byte included, as the system counts them; 0 when the collection has no report of that kind).
struct CollectionCaps {
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    uint16_t inputReportLength = 0;
    uint16_t outputReportLength = 0;
    uint16_t featureReportLength = 0;
};

// The top-level collections of a report descriptor, in order. A damaged descriptor gives the
// collections read before the damage.
std::vector<CollectionCaps> topLevelCollections(const uint8_t* descriptor, size_t length);

// One record of hid_enumerate: one collection of one node. hidapi 0.13 lists every collection
// with its usage, nested ones included, so its records are not the top-level collections.
struct HidapiRecord {
    std::string path; // "/dev/hidraw3"
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t releaseNumber = 0;
    int interfaceNumber = -1; // -1 when not on USB
    uint16_t usagePage = 0;
    uint16_t usage = 0;
};

// The entries of the records, node by node in the order the nodes first appear. A node whose
// top-level collections are known (from its report descriptor, in collections) gives one entry per
// collection with that collection's usage; otherwise one entry per record. A node with a single
// entry has no collection number; the entries of a node with several are numbered 1, 2, ...
// Records whose path is not a hidraw node are left out.
std::vector<HidEnumEntry>
entriesFromHidapi(const std::vector<HidapiRecord>& records,
                  const std::map<std::string, std::vector<CollectionCaps>>& collections = {});

// A hidraw node as sysfs describes it: the node's name and the text of its HID device's uevent
// file (/sys/class/hidraw/<node>/device/uevent), whose HID_ID gives bus, vendor and product.
struct SysfsNode {
    std::string node; // "hidraw5"
    std::string uevent;
};

// hidapi lists the nodes of some buses only (0.13: USB, Bluetooth, I2C, SPI), so a uhid device
// on the virtual bus is missing from its list. Returns the records with a record added for each
// sysfs node that they do not name: its ids from HID_ID, its USB interface unknown (-1), its
// usages left to its report descriptor. Nodes whose HID_ID cannot be read are left out.
std::vector<HidapiRecord> withUnlistedNodes(std::vector<HidapiRecord> records,
                                            const std::vector<SysfsNode>& nodes);

// "/dev/hidrawN" for a path of our form; none when the part after the last '#' is not "hidraw"
// followed by digits, so no path can name any other file.
std::optional<std::string> hidrawNodeOf(std::string_view path);

// What a udev event of the hidraw subsystem tells about its node.
struct UdevRecord {
    std::string action; // "add", "remove", ...
    std::string
        devpath; // DEVPATH, e.g. /devices/pci0000:00/.../1-2:1.1/0003:1209:0001.0005/hidraw/hidraw3
    std::string sysname; // "hidraw3"
    std::string hidId;   // HID_ID of the parent HID device ("0003:00001209:00000001"); may be empty
    std::string usbInterfaceNumber; // bInterfaceNumber of the USB interface ("01"); may be empty
};

// The notice of an "add" or "remove" event; none for other actions or another node name. The ids
// come from HID_ID, or from the HID device's name in DEVPATH when the parent is already gone (as
// on removal); the interface number from bInterfaceNumber, or from the USB interface's name in
// DEVPATH ("1-2:1.1" is configuration 1, interface 1). A node whose ids cannot be read still gives
// a notice, with a path that names no HID interface.
std::optional<DeviceNotice> noticeFromUdev(const UdevRecord& record);

} // namespace keylume::platform::hidraw
