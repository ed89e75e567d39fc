#include "app/LoadSettings.h"

#include "app/ProfileStore.h"
#include "app/SettingsRegistry.h"
#include "binding/BindingTable.h"
#include "binding/MacroLibrary.h"
#include "keyboard/LightingProfile.h"
#include "keyboard/SideLightProfile.h"

#include "platform/FreedMemory.h"

namespace keylume {

void loadSettingsFiles(SettingsRegistry& registry, const std::filesystem::path& settingsFolder) {
    // No folder: no path either, so nothing is read or written in the current directory.
    auto file = [&](const char* name) {
        return settingsFolder.empty() ? std::filesystem::path() : settingsFolder / name;
    };
    // A profile switch that a crash interrupted is finished first, so the files read are one
    // profile's.
    if (!settingsFolder.empty())
        ProfileStore(settingsFolder).finishInterruptedSwitch();
    // Each stamp is taken before its read: a change during the read makes it differ later.
    const auto load = [&](auto& object, const char* name) {
        const std::filesystem::path path = file(name);
        if (!path.empty())
            registry.noteLoaded(path, FileStamp::of(path));
        object.load(path);
    };
    load(registry.get<MacroLibrary>(), MacroLibrary::kFileName);
    load(registry.get<BindingTable>(), BindingTable::kFileName);
    load(registry.get<SideLightProfile>(), SideLightProfile::kFileName);
    load(registry.get<LightingProfile>(), LightingProfile::kFileName);
    // The parsers' documents are gone: with large macro and binding files their memory is several
    // times what the settings themselves take.
    platform::returnFreedMemory();
}

} // namespace keylume
