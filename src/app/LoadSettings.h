#pragma once
// Start-up: loads the four settings files of the program folder into the registry.

#include <filesystem>

namespace keylume {

class SettingsRegistry;

// Loads macro.xml into the MacroLibrary, record.xml into the BindingTable, sidemodel.xml into the
// SideLightProfile and ledeffect.xml into the LightingProfile, in that order, creating each
// object if needed. Results are ignored: a missing binding table or macro library starts empty
// (created by the first change), a missing lighting file is written with factory values at once.
// The memory that parsing took is handed back to the system before returning.
void loadSettingsFiles(SettingsRegistry& registry, const std::filesystem::path& programFolder);

} // namespace keylume
