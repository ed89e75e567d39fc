/*
 * Filters the backend's enumeration by the ids and numbers read from each path, without opening
 * any interface. Trace lines go to standard output.
 */
#include "hid/HidInterfaces.h"

#include <algorithm>
#include <cstdio>

namespace keylume {
namespace {

// The class of HID device interfaces, as the trace lines have always named it.
constexpr const char* kHidClass = "4D1E55B2-F16F-11CF-88CB-001111000030";

bool passesNumber(int32_t actual, int32_t wanted) {
    // -1 accepts any value, including the -1 of a path that lacks the field. Any other negative
    // value accepts none: a wanted value of -2 rejects every interface.
    if (wanted >= 0)
        return actual == wanted;
    return wanted == -1;
}

} // namespace

bool passesHidFilter(const DevicePathFields& fields, const HidInterfaceFilter& filter) {
    if (!filter.productIds.empty() && std::find(filter.productIds.begin(), filter.productIds.end(),
                                                fields.productId) == filter.productIds.end())
        return false;
    if (filter.vendorId > 0 && fields.vendorId != filter.vendorId)
        return false;
    return passesNumber(fields.interfaceNumber, filter.interfaceNumber) &&
           passesNumber(fields.collectionNumber, filter.collectionNumber);
}

std::vector<HidInterfaceInfo> findHidInterfaces(platform::HidBackend& backend,
                                                const HidInterfaceFilter& filter) {
    std::vector<HidInterfaceInfo> found;
    // When neither a product nor a vendor is given, nothing is enumerated and no trace line is
    // written.
    if (filter.productIds.empty() && filter.vendorId <= 0)
        return found;
    std::printf("got classs: guid={%s}\n", kHidClass);
    int index = 0;
    // The backend reports version and usages with each interface, so no interface is opened here.
    for (const auto& entry : backend.enumerate()) {
        // The index counts every enumerated entry, including those skipped below.
        std::printf("enum interface: guid={%s} index=%d\n", kHidClass, index++);
        auto fields = parseDevicePath(entry.path);
        if (!fields || !passesHidFilter(*fields, filter))
            continue;
        HidInterfaceInfo info;
        info.path = entry.path;
        info.vendorId = fields->vendorId;
        info.productId = fields->productId;
        info.versionNumber = entry.versionNumber;
        info.usagePage = entry.usagePage;
        info.usage = entry.usage;
        // Interfaces the user may not open are still returned, marked by mayOpen.
        info.mayOpen = entry.mayOpen;
        found.push_back(std::move(info));
    }
    // Flushed so that the trace lines appear even when standard output is buffered.
    std::fflush(stdout);
    return found;
}

} // namespace keylume
