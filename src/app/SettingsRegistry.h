#pragma once
// The process-wide settings objects: five slots plus the DeviceConfig, each created on first use
// in its default state and never destroyed while the registry lives. The window program and
// keylumectl use the one process-wide instance; tests make their own.
//
// A type names its slot with `static constexpr int kRegistrySlot`:
//   0 VHidev, 1 SideLightProfile, 2 BindingTable, 3 MacroLibrary, 4 LightingProfile.
// A type that cannot be default-constructed gets a factory from the composition root first.

#include "config/DeviceConfig.h"
#include "config/FileStamp.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace keylume {

class SettingsRegistry {
public:
    static constexpr int kSlotCount = 5;

    SettingsRegistry() = default;
    SettingsRegistry(const SettingsRegistry&) = delete;
    SettingsRegistry& operator=(const SettingsRegistry&) = delete;

    // The program's own registry; never destroyed, so worker threads may use it until exit.
    static SettingsRegistry& instance();

    // Get-or-create. Creation takes no lock: every object is created at start-up, before any
    // worker thread exists.
    template <class T> T& get() {
        constexpr int slot = T::kRegistrySlot;
        static_assert(slot >= 0 && slot < kSlotCount);
        auto& s = slots_[slot];
        if (!s) {
            std::unique_ptr<T> made;
            if (auto* factory =
                    static_cast<std::function<std::unique_ptr<T>()>*>(factories_[slot].get()))
                made = (*factory)();
            else if constexpr (std::is_default_constructible_v<T>)
                made = std::make_unique<T>();
            // A type that needs arguments and has no factory is a wiring fault of the composition
            // root; stop here rather than hand out a null object.
            if (!made)
                std::abort();
            s = std::shared_ptr<void>(std::move(made));
        }
        return *static_cast<T*>(s.get());
    }

    // True once the slot's object exists.
    template <class T> bool has() const { return slots_[T::kRegistrySlot] != nullptr; }

    // How the slot's object is made when it is first asked for.
    template <class T> void setFactory(std::function<std::unique_ptr<T>()> factory) {
        factories_[T::kRegistrySlot] =
            std::make_shared<std::function<std::unique_ptr<T>()>>(std::move(factory));
    }

    DeviceConfig& deviceConfig();

    // What a settings file was just before loadSettingsFiles read it, so that the settings watch
    // started afterwards reads again only the files that changed since.
    void noteLoaded(const std::filesystem::path& path, const FileStamp& stamp);
    // The stamp noted for path; without one, a stamp that matches nothing.
    FileStamp loadedStamp(const std::filesystem::path& path) const;

private:
    std::array<std::shared_ptr<void>, kSlotCount> slots_;
    std::array<std::shared_ptr<void>, kSlotCount> factories_;
    std::unique_ptr<DeviceConfig> config_;
    std::vector<std::pair<std::filesystem::path, FileStamp>> loaded_;
};

} // namespace keylume
