/*
 * Keeps the one leaked process-wide registry, makes the DeviceConfig on first request, and keeps
 * one stamp per settings path for noteLoaded and loadedStamp.
 */
#include "app/SettingsRegistry.h"

namespace keylume {

SettingsRegistry& SettingsRegistry::instance() {
    // Deliberately leaked: worker threads may still read settings while the process exits.
    static SettingsRegistry* registry = new SettingsRegistry;
    return *registry;
}

DeviceConfig& SettingsRegistry::deviceConfig() {
    // Made on first call, without a lock, like the slots.
    if (!config_)
        config_ = std::make_unique<DeviceConfig>();
    return *config_;
}

void SettingsRegistry::noteLoaded(const std::filesystem::path& path, const FileStamp& stamp) {
    // A linear search; noting a path again replaces its stamp, so each path is listed once.
    for (auto& [known, kept] : loaded_)
        if (known == path) {
            kept = stamp;
            return;
        }
    loaded_.emplace_back(path, stamp);
}

FileStamp SettingsRegistry::loadedStamp(const std::filesystem::path& path) const {
    for (const auto& [known, kept] : loaded_)
        if (known == path)
            return kept;
    // A default FileStamp for a path never noted.
    return {};
}

} // namespace keylume
