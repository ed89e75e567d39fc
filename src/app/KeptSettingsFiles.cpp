/*
 * Collects the user-facing texts for settings files that their last load could not read. It checks
 * the binding table, the macro library and the main and side lighting profiles in that fixed
 * order.
 */
#include "app/KeptSettingsFiles.h"

#include "app/SettingsRegistry.h"
#include "binding/BindingTable.h"
#include "binding/MacroLibrary.h"
#include "keyboard/LightingProfile.h"
#include "keyboard/SideLightProfile.h"

namespace keylume {
namespace {

template <class T>
void addWhenKept(std::vector<const char*>& texts, SettingsRegistry& registry, const char* text) {
    // has<T>() is checked first, so that get<T>() never creates an object just to ask whether its
    // file was readable.
    if (registry.has<T>() && registry.get<T>().fileUnreadable())
        texts.push_back(text);
}

} // namespace

std::vector<const char*> keptSettingsFileTexts(SettingsRegistry& registry) {
    std::vector<const char*> texts;
    addWhenKept<BindingTable>(texts, registry, kBindingsFileKept);
    addWhenKept<MacroLibrary>(texts, registry, kMacrosFileKept);
    addWhenKept<LightingProfile>(texts, registry, kMainLightFileKept);
    addWhenKept<SideLightProfile>(texts, registry, kSideLightFileKept);
    return texts;
}

} // namespace keylume
