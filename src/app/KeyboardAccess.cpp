/*
 * Builds the HID search filter from the device configuration. That filter is used both to open the
 * keyboard and to tell a refused keyboard from a missing one.
 */
#include "app/KeyboardAccess.h"

#include "config/DeviceConfig.h"
#include "hid/HidDevice.h"

namespace keylume {

HidInterfaceFilter keyboardFilter(const DeviceConfig& config) {
    HidInterfaceFilter filter;
    filter.vendorId = config.vendorId;
    // A product id of 0 leaves productIds empty, which makes the filter match any product.
    if (config.productId != 0)
        filter.productIds.push_back(config.productId);
    filter.interfaceNumber = config.interfaceNumber;
    filter.collectionNumber = config.collectionNumber;
    return filter;
}

bool openKeyboard(HidDevice& channel, const DeviceConfig& config) {
    return channel.Open(keyboardFilter(config), platform::kReadWriteShared);
}

bool keyboardRefused(platform::HidBackend& backend, const DeviceConfig& config) {
    const auto found = findHidInterfaces(backend, keyboardFilter(config));
    // Only the first match is checked; finding no match at all means the keyboard is absent, not
    // refused.
    return !found.empty() && !found.front().mayOpen;
}

} // namespace keylume
