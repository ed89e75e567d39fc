#pragma once
// Finding the keyboard's command interface among the HID interfaces present.

#include "hid/DevicePath.h"
#include "platform/HidBackend.h"

#include <cstdint>
#include <string>
#include <vector>

namespace keylume {

// One interface that passed the search.
struct HidInterfaceInfo {
    std::string path;           // as the backend gives it; what the channel opens
    int32_t vendorId = 0;       // from the path
    int32_t productId = 0;      // from the path
    uint16_t versionNumber = 0; // release number; 0 when not read
    uint16_t usagePage = 0;     // of the interface's top-level collection; 0 when not read
    uint16_t usage = 0;
    bool mayOpen = true; // false: present, but this user may not open it
};

// The search arguments. productIds empty: any product; vendorId 0 or less: any vendor;
// interfaceNumber / collectionNumber: 0 or more must equal, exactly -1 accepts any, any other
// negative value accepts none.
struct HidInterfaceFilter {
    int32_t vendorId = 0;
    std::vector<int32_t> productIds;
    int32_t interfaceNumber = -1;
    int32_t collectionNumber = -1;
};

// Whether an interface with these path fields passes the filter. Product id, vendor id, interface
// number and collection number are tested in that order. A path without "&mi_" or "&col" has -1
// there and so passes only the "any" value.
bool passesHidFilter(const DevicePathFields& fields, const HidInterfaceFilter& filter);

// The interfaces of backend that pass filter, in the backend's enumeration order. Empty when
// productIds is empty and vendorId is 0 or less: a search for every device is never run.
// Paths that do not parse are skipped. Writes its trace lines to standard output.
std::vector<HidInterfaceInfo> findHidInterfaces(platform::HidBackend& backend,
                                                const HidInterfaceFilter& filter);

} // namespace keylume
