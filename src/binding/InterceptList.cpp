/*
 * Turns key codes into the fixed-size byte list the filter driver reads, and sends it through the
 * monitor's control call while the device is open.
 */
#include "binding/InterceptList.h"

#include "binding/FilterMonitor.h"

#include <algorithm>

namespace keylume::HidUsbFilter {

InterceptList buildInterceptList(std::span<const uint32_t> keyCodes) {
    InterceptList list{};
    size_t count = std::min(keyCodes.size(), kInterceptEntries);
    for (size_t i = 0; i < count; ++i) {
        uint32_t code = keyCodes[i];
        // Entry i starts at byte 4*i; the consumer key 0x000C00E9 gives E9 00 0C and then the flag
        // byte.
        uint8_t* entry = list.data() + 4 * i;
        entry[0] = uint8_t(code);
        entry[1] = 0;
        entry[2] = uint8_t(code >> 16);
        entry[3] = kInterceptEntryFlags;
    }
    return list;
}

bool setInterceptList(FilterMonitor& monitor, std::span<const uint32_t> keyCodes) {
    if (!monitor.device().isOpen())
        return false;
    InterceptList list = buildInterceptList(keyCodes);
    return monitor.control(IOCTL_VHIDFLT_SET_KEYS, list.data(), list.size());
}

} // namespace keylume::HidUsbFilter
