#pragma once
// A HidBackend whose interfaces are simulated devices (the keyboard, the virtual keyboard).
// Devices attach and detach their interfaces at any time, as plugging and unplugging would.

#include "platform/HidBackend.h"

#include <memory>
#include <mutex>
#include <vector>

namespace keylume::sim {

// One simulated HID interface. Implementations decide what each report does.
class SimHidInterface {
public:
    virtual ~SimHidInterface() = default;
    virtual platform::HidEnumEntry entry() const = 0;
    virtual platform::HidCaps caps() const = 0;
    virtual bool getFeature(uint8_t* report, size_t length) = 0;
    virtual bool setFeature(const uint8_t* report, size_t length) = 0;
    virtual size_t write(const uint8_t* report, size_t length,
                         std::chrono::milliseconds timeout) = 0;
};

class SimHidBackend : public platform::HidBackend {
public:
    void attach(std::shared_ptr<SimHidInterface> iface);
    void detach(const std::shared_ptr<SimHidInterface>& iface);

    std::vector<platform::HidEnumEntry> enumerate() override;
    // Handles of a detached interface fail every call, as a handle of an unplugged device does.
    std::unique_ptr<platform::HidHandle> open(const std::string& path, uint32_t access) override;

    bool isAttached(const SimHidInterface* iface) const;

    // As a node's access list that leaves this user out: every interface of the device
    // vendorId:productId stays listed, marked as not to be opened, and every open of it fails.
    void setRefused(int32_t vendorId, int32_t productId, bool refused);

private:
    bool refusedLocked(const platform::HidEnumEntry& entry) const;

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<SimHidInterface>> interfaces_;
    std::vector<std::pair<int32_t, int32_t>> refused_;
};

} // namespace keylume::sim
