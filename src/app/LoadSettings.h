#pragma once
// Start-up: loads the four settings files of the settings folder (Folders) into the registry.

#include <filesystem>

namespace keylume {

class SettingsRegistry;

// Loads macro.xml into the MacroLibrary, record.xml into the BindingTable, sidemodel.xml into the
// SideLightProfile and ledeffect.xml into the LightingProfile, in that order, creating each
// object if needed. Results are ignored: a missing binding table or macro library starts empty
// (created by the first change), a missing lighting file is written with factory values at once.
// A file that is there but cannot be read is left alone and never saved over in this run (see
// each object's load); keptSettingsFileTexts (KeptSettingsFiles.h) names them for the user.
// An empty folder (none could be found) leaves every object with no file: factory values that
// are never saved. The memory that parsing took is handed back to the system before returning.
void loadSettingsFiles(SettingsRegistry& registry, const std::filesystem::path& settingsFolder);

} // namespace keylume
