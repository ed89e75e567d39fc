#include "hid/DeviceNotices.h"

namespace keylume {

bool registerDeviceNotices(platform::DeviceNotifier* notifier,
                           platform::DeviceNotifier::Handler handler) {
    if (!notifier || !handler)
        return false;
    notifier->setHandler(std::move(handler));
    return true;
}

bool isKeyboardNotice(const platform::DeviceNotice& notice, const DeviceConfig& config,
                      DevicePathFields* fields) {
    auto parsed = parseDevicePath(notice.path);
    if (!parsed)
        return false;
    if (fields)
        *fields = *parsed;
    // The configuration's "any" values (product 0, interface or collection -1) accept every value,
    // as they do in the keyboard search; otherwise a keyboard configured that way would never be
    // seen coming back.
    auto agrees = [](int32_t inPath, int32_t absent, int32_t configured, int32_t any) {
        return inPath == absent || configured == any || inPath == configured;
    };
    if (parsed->vendorId != 0 && parsed->vendorId != config.vendorId)
        return false;
    return agrees(parsed->productId, 0, config.productId, 0) &&
           agrees(parsed->interfaceNumber, -1, config.interfaceNumber, -1) &&
           agrees(parsed->collectionNumber, -1, config.collectionNumber, -1);
}

} // namespace keylume
