#include "app/SettingsRegistry.h"

namespace keylume {

SettingsRegistry& SettingsRegistry::instance() {
    // Deliberately leaked: worker threads may still read settings while the process exits.
    static SettingsRegistry* registry = new SettingsRegistry;
    return *registry;
}

DeviceConfig& SettingsRegistry::deviceConfig() {
    if (!config_)
        config_ = std::make_unique<DeviceConfig>();
    return *config_;
}

} // namespace keylume
