#include "app/KeyboardAccess.h"

#include "config/DeviceConfig.h"
#include "hid/HidDevice.h"

namespace keylume {

HidInterfaceFilter keyboardFilter(const DeviceConfig& config) {
    HidInterfaceFilter filter;
    filter.vendorId = config.vendorId;
    if (config.productId != 0)
        filter.productIds.push_back(config.productId);
    filter.interfaceNumber = config.interfaceNumber;
    filter.collectionNumber = config.collectionNumber;
    return filter;
}

bool openKeyboard(HidDevice& channel, const DeviceConfig& config) {
    return channel.Open(keyboardFilter(config), platform::kReadWriteShared);
}

} // namespace keylume
