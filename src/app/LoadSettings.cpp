#include "app/LoadSettings.h"

#include "app/SettingsRegistry.h"
#include "binding/BindingTable.h"
#include "binding/MacroLibrary.h"
#include "keyboard/LightingProfile.h"
#include "keyboard/SideLightProfile.h"

namespace keylume {

void loadSettingsFiles(SettingsRegistry& registry, const std::filesystem::path& programFolder) {
    registry.get<MacroLibrary>().load(programFolder / MacroLibrary::kFileName);
    registry.get<BindingTable>().load(programFolder / BindingTable::kFileName);
    registry.get<SideLightProfile>().load(programFolder / SideLightProfile::kFileName);
    registry.get<LightingProfile>().load(programFolder / LightingProfile::kFileName);
}

} // namespace keylume
