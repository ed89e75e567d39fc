#include "app/LoadSettings.h"

#include "app/ProfileStore.h"
#include "app/SettingsRegistry.h"
#include "binding/BindingTable.h"
#include "binding/MacroLibrary.h"
#include "keyboard/LightingProfile.h"
#include "keyboard/SideLightProfile.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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
    registry.get<MacroLibrary>().load(file(MacroLibrary::kFileName));
    registry.get<BindingTable>().load(file(BindingTable::kFileName));
    registry.get<SideLightProfile>().load(file(SideLightProfile::kFileName));
    registry.get<LightingProfile>().load(file(LightingProfile::kFileName));
#if defined(__GLIBC__)
    // The parsers' documents are gone, but the allocator would keep their memory for later use:
    // with large macro and binding files that is several times what the settings themselves take.
    ::malloc_trim(0);
#endif
}

} // namespace keylume
